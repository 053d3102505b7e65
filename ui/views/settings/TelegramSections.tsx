// Settings sections "Telegram Прокси" and "Поддержка".
import { useState } from 'react';
import { actions } from '../hooks';
import { openExternal, shell } from '../../model/shell';
import { openTelegramProxy } from '../../model/telegramProxy';
import { ChatIcon, ExternalIcon, PlaneIcon } from '../components/screenIcons';
import { Section } from './Section';
import styles from './SettingsScreen.module.css';

import { settings } from '../../model/settings';

export function ProxySection() {
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');

  const connectProxy = async () => {
    setLoading(true);
    setError('');
    try {
      setError(await openTelegramProxy(await actions().fetchTelegramProxy(), shell));
    } catch {
      setError('Ошибка получения прокси');
    } finally {
      setLoading(false);
    }
  };

  return (
    <Section title="Telegram Прокси" delay={0.33}>
      <div className={styles.card}>
        <button type="button" className={styles.actionBtn} disabled={loading} onClick={() => void connectProxy()}>
          <PlaneIcon />
          <span className={styles.actionText}>{loading ? 'Загрузка...' : 'Подключить прокси'}</span>
          <ExternalIcon />
        </button>
        {error && (
          <p className={styles.inlineError} role="alert">
            {error}
          </p>
        )}
      </div>
    </Section>
  );
}

export function SupportSection() {
  return (
    <Section title="Поддержка" delay={0.35}>
      <div className={styles.card}>
        <button type="button" className={styles.actionBtn} onClick={() => void openExternal(settings.supportBotLink)}>
          <ChatIcon />
          <span className={styles.actionText}>Написать в Telegram</span>
          <ExternalIcon />
        </button>
      </div>
    </Section>
  );
}
