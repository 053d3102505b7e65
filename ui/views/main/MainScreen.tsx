// The main screen: subscription banner, emblem, status, connect button, error, server card, settings.
import { AnimatePresence, m } from 'framer-motion';
import { actions, useClient } from '../hooks';
import { GearIcon } from '../components/icons';
import { daysRemaining, isExpired, timeLeftText } from '../subscriptionText';
import { Emblem } from './Emblem';
import { ConnectButton } from './ConnectButton';
import styles from './MainScreen.module.css';

const ERROR_LIMIT = 120;

/** The error text, cut to 120 characters followed by "..." when longer. */
export const shortError = (text: string) => (text.length > ERROR_LIMIT ? `${text.slice(0, ERROR_LIMIT)}...` : text);

interface Props {
  onOpenSettings: () => void;
  onOpenPayment: () => void;
}

const fadeIn = (delay: number, y = 0) => ({
  initial: { opacity: 0, y },
  animate: { opacity: 1, y: 0 },
  transition: { delay, duration: 0.3 },
});

const bannerMotion = {
  initial: { opacity: 0, y: -10 },
  animate: { opacity: 1, y: 0 },
  exit: { opacity: 0, y: -10 },
  transition: { duration: 0.25 },
};

// Hover and press answer at once; only the fade-in waits.
const pressMotion = {
  whileHover: { scale: 1.05, transition: { duration: 0.15 } },
  whileTap: { scale: 0.95, transition: { duration: 0.1 } },
};

/**
 * A vertical space of `size` px that gives way, down to `min`, when the screen would not fit
 * the window otherwise: spacing is given up before any content is cut off.
 */
function Space({ size, min }: { size: number; min: number }) {
  return <div className={styles.space} style={{ flexBasis: size, minHeight: min }} aria-hidden="true" />;
}

/** The status while the host blocks traffic outside the tunnel and no engine runs. */
export const BlockedTexts = {
  reconnecting: 'Интернет заблокирован: VPN переподключается',
  idle: 'Интернет заблокирован',
  lift: 'Снять блокировку',
} as const;

interface StatusProps {
  isConnected: boolean;
  isConnecting: boolean;
  blocked: boolean;
}

function StatusLine({ isConnected, isConnecting, blocked }: StatusProps) {
  const dot = isConnected ? 'connected' : isConnecting ? 'connecting' : 'disconnected';
  const [text, colour] = blocked
    ? [isConnecting ? BlockedTexts.reconnecting : BlockedTexts.idle, 'var(--error)']
    : isConnecting
      ? ['Подключение...', 'var(--warning)']
      : isConnected
        ? ['Защищено', 'var(--success)']
        : ['Не подключено', 'var(--text-muted)'];
  return (
    <m.div className={styles.status} {...fadeIn(0.2, 10)} role="status" data-state={blocked ? 'blocked' : dot}>
      <span className={`status-dot ${dot}`} aria-hidden="true" />
      <span style={{ color: colour }}>{text}</span>
    </m.div>
  );
}

export function MainScreen({ onOpenSettings, onOpenPayment }: Props) {
  const isConnected = useClient((s) => s.isConnected);
  const isConnecting = useClient((s) => s.isConnecting);
  const vpnError = useClient((s) => s.vpnError);
  const serverName = useClient((s) => s.serverName);
  const subscription = useClient((s) => s.subscription);
  // The host keeps the block while no engine runs: nothing leaves, and the user is told so.
  const blocked = useClient((s) => s.outsideTrafficBlocked && !s.isConnected);

  const expired = isExpired(subscription);
  const expiring = !expired && daysRemaining(subscription) <= 3;
  const timeLeft = timeLeftText(subscription);
  const showError = Boolean(vpnError) && !isConnected && !isConnecting;
  const offerLift = blocked && !isConnecting;
  const subscriptionColour = expired ? 'var(--error)' : expiring ? 'var(--warning)' : 'var(--text-primary)';

  const toggle = async () => {
    if (isConnected) await actions().disconnect();
    else await actions().connect();
  };

  return (
    <div className={styles.container}>
      <Space size={16} min={4} />
      <AnimatePresence>
        {expired && (
          <m.div key="expired" className={`${styles.banner} ${styles.bannerExpired}`} {...bannerMotion}>
            <span className={styles.bannerText}>Подписка истекла</span>
            <button type="button" className={styles.bannerBtn} onClick={onOpenPayment}>
              Купить
            </button>
          </m.div>
        )}
        {(expired || expiring) && <Space key="banner-space" size={8} min={4} />}
        {expiring && (
          <m.div key="expiring" className={`${styles.banner} ${styles.bannerExpiring}`} {...bannerMotion}>
            <span className={styles.bannerText}>Подписка истекает через {timeLeft}</span>
            <button type="button" className={styles.bannerBtn} onClick={onOpenPayment}>
              Продлить
            </button>
          </m.div>
        )}
      </AnimatePresence>

      <div className={styles.center}>
        {/* Room for the emblem's ring, which reaches 10 px beyond the emblem. */}
        <Space size={14} min={10} />
        <m.div
          initial={{ scale: 0.9, opacity: 0 }}
          animate={{ scale: 1, opacity: 1 }}
          transition={{ duration: 0.4 }}
        >
          <Emblem isConnected={isConnected} isConnecting={isConnecting} size={140} />
        </m.div>
        <Space size={32} min={8} />
        <StatusLine isConnected={isConnected} isConnecting={isConnecting} blocked={blocked} />
        <Space size={32} min={8} />
        <m.div {...fadeIn(0.3, 20)}>
          <ConnectButton isConnected={isConnected} isConnecting={isConnecting} onPress={() => void toggle()} />
        </m.div>
        <Space size={8} min={0} />
      </div>

      <AnimatePresence>
        {((showError && vpnError) || offerLift) && (
          <m.div key="error" className={`${styles.banner} ${styles.bannerError}`} role="alert" {...bannerMotion}>
            <span className={styles.bannerText}>{shortError(vpnError ?? BlockedTexts.idle)}</span>
            {offerLift && (
              <button type="button" className={styles.bannerBtn} onClick={() => void actions().disconnect()}>
                {BlockedTexts.lift}
              </button>
            )}
          </m.div>
        )}
        {((showError && vpnError) || offerLift) && <Space key="error-space" size={8} min={4} />}
      </AnimatePresence>

      <Space size={8} min={4} />

      <m.div className={styles.info} {...fadeIn(0.4)}>
        <div className={styles.infoRow}>
          <span className={styles.infoLabel}>Сервер</span>
          <span className={styles.infoValue} title={serverName || 'KORVEN'}>
            {serverName || 'KORVEN'}
          </span>
        </div>
        {subscription && (
          <div className={styles.infoRow}>
            <span className={styles.infoLabel}>Подписка</span>
            <span className={styles.infoValue} style={{ color: subscriptionColour }}>
              {expired ? 'Истекла' : timeLeft}
            </span>
          </div>
        )}
      </m.div>

      <Space size={12} min={4} />
      <m.button type="button" className={styles.settingsBtn} onClick={onOpenSettings} {...fadeIn(0.5)} {...pressMotion}>
        <GearIcon />
        Настройки
      </m.button>
      <Space size={24} min={8} />
    </div>
  );
}
