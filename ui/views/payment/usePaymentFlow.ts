// The payment screen's stages and the wait for the payment's outcome.
import { useEffect, useRef, useState } from 'react';
import { actions } from '../hooks';
import { onWindowFocusGained, openExternal } from '../../model/shell';
import { watchPayment } from '../../model/paymentWait';

export type Stage = 'plans' | 'methods' | 'pending' | 'success' | 'failed';

export const SUCCESS_RETURN_MS = 2000;

export function usePaymentFlow(onBack: () => void) {
  const [stage, setStage] = useState<Stage>('plans');
  const [planId, setPlanId] = useState('');
  const [methodId, setMethodId] = useState<string | number | null>(null);
  const [creating, setCreating] = useState(false);
  const [methodError, setMethodError] = useState('');
  const [failureText, setFailureText] = useState('');
  const paymentId = useRef<string | number | null>(null);

  useEffect(() => {
    void actions().fetchPlans();
  }, []);

  useEffect(() => {
    if (!planId) return;
    setMethodId(null);
    void actions().fetchPaymentMethods(planId);
  }, [planId]);

  // The wait runs while the stage is "pending"; leaving the stage ends it.
  useEffect(() => {
    if (stage !== 'pending') return;
    return watchPayment({
      paymentId: paymentId.current,
      actions: actions(),
      onWindowFocusGained,
      onOutcome: (outcome) => {
        if (outcome.paid) {
          setStage('success');
        } else {
          setFailureText(outcome.text);
          setStage('failed');
        }
      },
    });
  }, [stage]);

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
