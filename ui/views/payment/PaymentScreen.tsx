// The plans and payment screen: plan, method, wait for the browser payment, outcome.
import { AnimatePresence, m } from 'framer-motion';
import { ScreenHeader, screenStyles } from '../components/ScreenHeader';
import { usePaymentFlow, type Stage } from './usePaymentFlow';
import { MethodsStage, PlansStage } from './SelectStages';
import { FailedStage, PendingStage, SuccessStage } from './WaitStages';

const TITLES: Record<Stage, string> = {
  plans: 'Тарифы',
  methods: 'Оплата',
  pending: 'Ожидание оплаты',
  success: 'Готово',
  failed: 'Ошибка',
};

const stageMotion: Record<Stage, object> = {
  plans: {
    initial: { opacity: 0, x: -20 },
    animate: { opacity: 1, x: 0 },
    exit: { opacity: 0, x: 20 },
    transition: { duration: 0.2 },
  },
  methods: {
    initial: { opacity: 0, x: 20 },
    animate: { opacity: 1, x: 0 },
    exit: { opacity: 0, x: -20 },
    transition: { duration: 0.2 },
  },
  pending: { initial: { opacity: 0, y: 10 }, animate: { opacity: 1, y: 0 }, exit: { opacity: 0 }, transition: { duration: 0.3 } },
  success: {
    initial: { opacity: 0, scale: 0.9 },
    animate: { opacity: 1, scale: 1 },
    exit: { opacity: 0 },
    transition: { type: 'spring', duration: 0.4 },
  },
  failed: {
    initial: { opacity: 0, scale: 0.9 },
    animate: { opacity: 1, scale: 1 },
    exit: { opacity: 0 },
    transition: { duration: 0.3 },
  },
};

export function PaymentScreen({ onBack }: { onBack: () => void }) {
  const flow = usePaymentFlow(onBack);
  const { stage } = flow;

  return (
    <div className={screenStyles.screen}>
      <ScreenHeader title={TITLES[stage]} onBack={flow.back} />
      <div className={screenStyles.content}>
        <AnimatePresence mode="wait">
          <m.div key={stage} {...stageMotion[stage]}>
            {stage === 'plans' && <PlansStage flow={flow} />}
            {stage === 'methods' && <MethodsStage flow={flow} />}
            {stage === 'pending' && <PendingStage onBack={onBack} />}
            {stage === 'success' && <SuccessStage />}
            {stage === 'failed' && <FailedStage flow={flow} onBack={onBack} />}
          </m.div>
        </AnimatePresence>
      </div>
    </div>
  );
}
