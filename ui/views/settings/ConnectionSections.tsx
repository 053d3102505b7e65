// Settings sections "Ручной режим" (own VLESS link) and "Параметры" (automatic connection, the block
// of traffic outside the tunnel, start at login).
import { useEffect, useRef, useState } from 'react';
import { actions, useClient } from '../hooks';
import { BlockOutsideTunnelRow } from './BlockOutsideTunnelRow';
import { LoginStartSwitch } from './LoginStartSwitch';
import { Section } from './Section';
import { SwitchRow } from './SwitchRow';
import styles from './SettingsScreen.module.css';

export function ManualSection() {
  const storedLink = useClient((s) => s.customVlessLink);
  const [text, setText] = useState(() => storedLink ?? '');
  const [saved, setSaved] = useState(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const save = () => {
    const link = text.trim();
    if (link && !link.startsWith('vless://')) return;
    actions().setCustomVlessLink(link || null);
    setSaved(true);
    // Every press starts its own 2 s timer, and each one clears the flag when it runs out.
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setSaved(false);
    }, 2000);
    timers.current.add(timer);
  };

  const reset = () => {
    setText('');
    actions().setCustomVlessLink(null);
  };

  return (
    <Section title="Ручной режим" delay={0.25}>
      <p className={styles.hint}>Вставьте свою VLESS ссылку для использования вместо автовыбора</p>
      <div className={`${styles.card} ${styles.cardPadded}`}>
        <textarea
          className={styles.textarea}
          rows={3}
          placeholder="vless://uuid@server:port?..."
          aria-label="VLESS ссылка"
          spellCheck={false}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
        <div className={styles.manualButtons}>
          <button type="button" className="btn btn-primary" onClick={save}>
            {saved ? 'Сохранено' : 'Сохранить'}
          </button>
          {storedLink && (
            <button type="button" className="btn btn-ghost" onClick={reset}>
              Сбросить
            </button>
          )}
        </div>
      </div>
    </Section>
  );
}

export function OptionsSection() {
  const autoConnect = useClient((s) => s.autoConnect);
  return (
    <Section title="Параметры" delay={0.3}>
      <div className={styles.card}>
        <SwitchRow
          id="auto-connect-label"
          label="Автоподключение при запуске"
          on={autoConnect}
          onToggle={() => actions().setAutoConnect(!autoConnect)}
        />
        <BlockOutsideTunnelRow />
        <LoginStartSwitch />
      </div>
    </Section>
  );
}
