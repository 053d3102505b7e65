// The wait for a payment's outcome while the user pays in the browser: a first check after 3 s,
// then one every 3 s, and one more whenever the window gains the focus; at most 60 checks.
import type { ClientStore } from './state';
import type { Shell } from './shell';

export const FIRST_CHECK_MS = 3000;
export const CHECK_PERIOD_MS = 3000;
export const MAX_CHECKS = 60;

export const PaymentWaitTexts = {
  timedOut: 'Превышено время ожидания оплаты',
  failed: 'Платёж не прошёл. Попробуйте ещё раз.',
  cancelled: 'Платёж отменён.',
  unknown: 'Платёж не найден.',
} as const;

const FAILURE_TEXTS: Partial<Record<string, string>> = {
  failed: PaymentWaitTexts.failed,
  cancelled: PaymentWaitTexts.cancelled,
  unknown: PaymentWaitTexts.unknown,
};

/** Paid (the subscription was fetched anew), or failed with the text to show. */
export type PaymentOutcome = { paid: true } | { paid: false; text: string };

export interface PaymentWait {
  /** The payment to watch; with none, checks do nothing. */
  paymentId: string | number | null;
  actions: Pick<ClientStore, 'checkPaymentStatus' | 'fetchSubscriptionInfo'>;
  onWindowFocusGained: Shell['onWindowFocusGained'];
  onOutcome(outcome: PaymentOutcome): void;
}

/**
 * Starts the wait; returns the function that ends it. Checks do not wait for one another; once
 * the wait ended, answers still on their way change nothing. A final status other than the known
 * ones stops the timer, and only a return to the window looks again.
 */
export function watchPayment({ paymentId, actions, onWindowFocusGained, onOutcome }: PaymentWait): () => void {
  let ended = false;
  let checks = 0;
  let repeating: ReturnType<typeof setInterval> | undefined;
  const stopRepeating = () => clearInterval(repeating);
  const finish = (outcome: PaymentOutcome) => {
    if (ended) return;
    stop();
    onOutcome(outcome);
  };

  const checkOnce = async () => {
    if (ended || paymentId === null) return;
    checks += 1;
    if (checks > MAX_CHECKS) {
      finish({ paid: false, text: PaymentWaitTexts.timedOut });
      return;
    }
    const status = await actions.checkPaymentStatus(paymentId);
    if (ended || !status || status.retry) return;
    stopRepeating();
    if (status.status === 'completed') {
      await actions.fetchSubscriptionInfo();
      finish({ paid: true });
      return;
    }
    const text = FAILURE_TEXTS[status.status];
    if (text) finish({ paid: false, text });
  };

  const first = setTimeout(() => {
    void checkOnce();
    repeating = setInterval(() => void checkOnce(), CHECK_PERIOD_MS);
  }, FIRST_CHECK_MS);
  const unsubscribe = onWindowFocusGained(() => void checkOnce());

  function stop() {
    ended = true;
    clearTimeout(first);
    stopRepeating();
    unsubscribe();
  }
  return stop;
}
