// Settings sections "Telegram Прокси" and "Поддержка".
import { useState } from 'react';
import { actions } from '../hooks';
import { openExternal, openNative, openNativeOrWindow } from '../shell';
import { ChatIcon, ExternalIcon, PlaneIcon } from '../components/icons';
import type { TelegramProxyInfo } from '../../model/types';
import { Section } from './Section';
import styles from './SettingsScreen.module.css';

import { settings } from '../../model/settings';

/** Opens the proxy's app link, else its web link; gives the error text to show, or ''. */
async function openProxy(info: TelegramProxyInfo | null): Promise<string> {
  if (!info || info.available !== true) return 'Прокси недоступен. Нужна активная подписка.';
  const appLink = info.tg_link;
  const webLink = info.tme_link;
  if (appLink) {
    if (await openNative(appLink)) return '';
    if (!webLink) return 'Не удалось открыть Telegram';
    await openNativeOrWindow(webLink);
    return '';
  }
  if (webLink) {
    await openNativeOrWindow(webLink);
    return '';
  }
  return 'Прокси недоступен';
}

export function ProxySection() {
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');

  const connectProxy = async () => {
    setLoading(true);
    setError('');
    try {
      setError(await openProxy(await actions().fetchTelegramProxy()));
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
