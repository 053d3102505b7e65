// Stages "pending", "success" and "failed" of the payment screen.
import { m } from 'framer-motion';
import { ClockIcon, CrossCircleIcon, TickIcon } from '../components/screenIcons';
import type { PaymentFlow } from './usePaymentFlow';
import styles from './PaymentScreen.module.css';

export function PendingStage({ onBack }: { onBack: () => void }) {
  return (
    <div className={styles.result}>
      <m.div
        className={styles.pendingIcon}
        animate={{ rotate: [0, 10, -10, 0] }}
        transition={{ duration: 2, repeat: Infinity }}
      >
        <ClockIcon />
      </m.div>
      <h3 className={styles.pendingTitle}>Ожидание оплаты</h3>
      <p className={styles.pendingDesc}>Страница оплаты открыта в браузере. Автоматически проверяем статус...</p>
      <m.div
        className={styles.pollingDots}
        animate={{ opacity: [0.4, 1, 0.4] }}
        transition={{ duration: 1.5, repeat: Infinity }}
        aria-hidden="true"
      >
        <span className={styles.pollingDot} />
        <span className={styles.pollingDot} />
        <span className={styles.pollingDot} />
      </m.div>
      <button type="button" className={`btn btn-ghost ${styles.fullWidth} ${styles.secondaryGap}`} onClick={onBack}>
        Вернуться
      </button>
    </div>
  );
}

export function SuccessStage() {
  return (
    <div className={styles.result} role="status">
      <m.div
        className={styles.successCircle}
        initial={{ scale: 0 }}
        animate={{ scale: 1 }}
        transition={{ type: 'spring', stiffness: 200, delay: 0.1 }}
      >
        <TickIcon size={64} strokeWidth={2} />
      </m.div>
      <h3 className={`${styles.pendingTitle} ${styles.successTitle}`}>Оплата прошла!</h3>
      <p className={styles.pendingDesc}>Подписка активирована. Возвращаемся...</p>
    </div>
  );
}

export function FailedStage({ flow, onBack }: { flow: PaymentFlow; onBack: () => void }) {
  return (
    <div className={styles.result} role="alert">
      <div className={styles.failedIcon}>
        <CrossCircleIcon />
      </div>
      <h3 className={`${styles.pendingTitle} ${styles.failedTitle}`}>{flow.failureText || 'Ошибка оплаты'}</h3>
      <button type="button" className={`btn btn-primary ${styles.fullWidth}`} onClick={flow.retry}>
        Попробовать снова
      </button>
      <button type="button" className={`btn btn-ghost ${styles.fullWidth}`} onClick={onBack}>
        Вернуться
      </button>
    </div>
  );
}
