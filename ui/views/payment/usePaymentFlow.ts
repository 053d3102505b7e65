// The payment screen's stages and the wait for the payment's outcome.
import { useCallback, useEffect, useRef, useState } from 'react';
import { actions } from '../hooks';
import { onWindowFocusGained, openExternal } from '../shell';

export type Stage = 'plans' | 'methods' | 'pending' | 'success' | 'failed';

export const FIRST_CHECK_MS = 3000;
export const CHECK_PERIOD_MS = 3000;
export const MAX_CHECKS = 60;
export const SUCCESS_RETURN_MS = 2000;

const FAILURE_TEXTS: Record<string, string> = {
  failed: 'Платёж не прошёл. Попробуйте ещё раз.',
  cancelled: 'Платёж отменён.',
  unknown: 'Платёж не найден.',
};

export function usePaymentFlow(onBack: () => void) {
  const [stage, setStage] = useState<Stage>('plans');
  const [planId, setPlanId] = useState('');
  const [methodId, setMethodId] = useState<string | number | null>(null);
  const [creating, setCreating] = useState(false);
  const [methodError, setMethodError] = useState('');
  const [failureText, setFailureText] = useState('');
  const paymentId = useRef<string | number | null>(null);
  const pollCount = useRef(0);
  const repeating = useRef<ReturnType<typeof setInterval>>(undefined);
  // Bumped whenever a wait starts or ends, so late answers of an earlier wait change nothing.
  const waitGeneration = useRef(0);

  useEffect(() => {
    void actions().fetchPlans();
  }, []);

  useEffect(() => {
    if (!planId) return;
    setMethodId(null);
    void actions().fetchPaymentMethods(planId);
  }, [planId]);

  const stopRepeating = () => clearInterval(repeating.current);

  const checkOnce = useCallback(async () => {
    const generation = waitGeneration.current;
    const id = paymentId.current;
    if (id === null) return;
    pollCount.current += 1;
    if (pollCount.current > MAX_CHECKS) {
      stopRepeating();
      setFailureText('Превышено время ожидания оплаты');
      setStage('failed');
      return;
    }
    const status = await actions().checkPaymentStatus(id);
    if (generation !== waitGeneration.current) return;
    if (!status || status.retry) return;
    stopRepeating();
    if (status.status === 'completed') {
      await actions().fetchSubscriptionInfo();
      if (generation === waitGeneration.current) setStage('success');
    } else if (FAILURE_TEXTS[status.status]) {
      setFailureText(FAILURE_TEXTS[status.status] ?? '');
      setStage('failed');
    }
  }, []);

  // The wait: first check after 3 s, then every 3 s, plus one on every return to the window.
  useEffect(() => {
    if (stage !== 'pending') return;
    waitGeneration.current += 1;
    pollCount.current = 0;
    const first = setTimeout(() => {
      void checkOnce();
      repeating.current = setInterval(() => void checkOnce(), CHECK_PERIOD_MS);
    }, FIRST_CHECK_MS);
    const unsubscribe = onWindowFocusGained(() => void checkOnce());
    return () => {
      waitGeneration.current += 1;
      clearTimeout(first);
      stopRepeating();
      unsubscribe();
    };
  }, [stage, checkOnce]);

  const onBackRef = useRef(onBack);
  onBackRef.current = onBack;

  useEffect(() => {
    if (stage !== 'success') return;
    const timer = setTimeout(() => onBackRef.current(), SUCCESS_RETURN_MS);
    return () => clearTimeout(timer);
  }, [stage]);

  const choosePlan = (id: string) => {
    setPlanId(id);
    setStage('methods');
    setMethodError('');
  };

  const pay = async () => {
    if (!planId || methodId === null) return;
    setCreating(true);
    setMethodError('');
    const result = await actions().createPayment(planId, methodId);
    if (result.success && result.payLink) {
      paymentId.current = result.paymentId ?? null;
      await openExternal(result.payLink);
      setStage('pending');
    } else {
      setMethodError(result.error || 'Ошибка создания платежа');
    }
    setCreating(false);
  };

  const back = () => {
    if (stage === 'methods') {
      setStage('plans');
      setPlanId('');
    } else if (stage === 'pending') {
      setStage('methods');
    } else {
      onBack();
    }
  };

  const retry = () => {
    setStage('methods');
    setFailureText('');
  };

  return { stage, planId, methodId, setMethodId, creating, methodError, failureText, choosePlan, pay, back, retry };
}

export type PaymentFlow = ReturnType<typeof usePaymentFlow>;
