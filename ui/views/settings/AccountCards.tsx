// Settings sections "Аккаунт" and "Подписка".
import { useState } from 'react';
import { m } from 'framer-motion';
import { actions, useClient } from '../hooks';
import { openExternal } from '../../model/shell';
import { ExternalIcon, PlaneIcon } from '../components/screenIcons';
import { daysRemaining, hasEnded, timeLeftText } from '../subscriptionText';
import { Section } from './Section';
import styles from './SettingsScreen.module.css';

const PLAN_NAMES: Record<string, string> = {
  trial: 'Пробная (3 дня)',
  monthly: 'Месячная',
  quarterly: 'Квартальная',
  yearly: 'Годовая',
};

export const settingsPlanName = (plan: string | null | undefined) => (plan && PLAN_NAMES[plan]) || 'Нет';

const shortDate = (text: string) =>
  new Date(text).toLocaleDateString('ru-RU', { day: '2-digit', month: '2-digit', year: 'numeric' });

export function AccountSection() {
  const user = useClient((s) => s.user);
  const linked = useClient((s) => s.telegramLinked);
  const telegramName = useClient((s) => s.telegramUsername);
  const [opening, setOpening] = useState(false);
  const [linkError, setLinkError] = useState('');

  const linkTelegram = async () => {
    setOpening(true);
    setLinkError('');
    try {
      const link = await actions().generateTelegramLink();
      if (link) await openExternal(link);
      else setLinkError('Не удалось создать ссылку');
    } catch {
      setLinkError('Ошибка');
    } finally {
      setOpening(false);
    }
  };

  return (
    <Section title="Аккаунт" delay={0.1}>
      <div className={styles.card}>
        <div className={styles.row}>
          <span className={styles.label}>Email</span>
          <span className={styles.value}>{user?.email}</span>
        </div>
        {user?.name && (
          <div className={styles.row}>
            <span className={styles.label}>Имя</span>
            <span className={styles.value}>{user.name}</span>
          </div>
        )}
        <div className={styles.row}>
          <span className={styles.label}>Telegram</span>
          {linked ? (
            <span className={styles.value} style={{ color: 'var(--success)' }}>
              @{telegramName}
            </span>
          ) : (
            <span className={`${styles.value} ${styles.muted}`}>не привязан</span>
          )}
        </div>
        {!linked && (
          <>
            <button type="button" className={styles.actionBtn} disabled={opening} onClick={() => void linkTelegram()}>
              <PlaneIcon />
              <span className={styles.actionText}>{opening ? 'Открытие...' : 'Привязать Telegram'}</span>
              <ExternalIcon />
            </button>
            {linkError && (
              <p className={styles.inlineError} role="alert">
                {linkError}
              </p>
            )}
          </>
        )}
      </div>
    </Section>
  );
}

export function SubscriptionSection({ onOpenPayment }: { onOpenPayment: () => void }) {
  const subscription = useClient((s) => s.subscription);
  const active = subscription?.status === 'active' && !hasEnded(subscription);
  const lowDays = daysRemaining(subscription) <= 3;

  return (
    <Section title="Подписка" delay={0.15}>
      <div className={styles.card}>
        <div className={styles.row}>
          <span className={styles.label}>Тариф</span>
          <span className={styles.value} style={{ color: active ? 'var(--success)' : 'var(--error)' }}>
            {settingsPlanName(subscription?.plan)}
          </span>
        </div>
        {subscription && (
          <div className={styles.row}>
            <span className={styles.label}>Осталось</span>
            <span className={styles.value} style={{ color: lowDays ? 'var(--warning)' : 'var(--text-primary)' }}>
              {hasEnded(subscription) ? 'Истекла' : timeLeftText(subscription)}
            </span>
          </div>
        )}
        {subscription?.expires_at && (
          <div className={styles.row}>
            <span className={styles.label}>Действует до</span>
            <span className={styles.value}>{shortDate(subscription.expires_at)}</span>
          </div>
        )}
        <m.button
          type="button"
          className={styles.payBtn}
          onClick={onOpenPayment}
          whileHover={{ scale: 1.01 }}
          whileTap={{ scale: 0.99 }}
        >
          {active ? 'Продлить подписку' : 'Купить подписку'}
        </m.button>
      </div>
    </Section>
  );
}
