// Stages "plans" and "methods" of the payment screen.
import { m } from 'framer-motion';
import { useClient } from '../hooks';
import { CardIcon, CheckIcon, CryptoIcon } from '../components/screenIcons';
import { GrowButton, Pulsing } from '../components/Feedback';
import { currentPlanText, deviceText, durationText, priceText } from './paymentText';
import type { PaymentFlow } from './usePaymentFlow';
import styles from './PaymentScreen.module.css';

const riseIn = (delay: number) => ({
  initial: { opacity: 0, y: 10 },
  animate: { opacity: 1, y: 0 },
  transition: { delay, duration: 0.3 },
});

export function PlansStage({ flow }: { flow: PaymentFlow }) {
  const plans = useClient((s) => s.plans);
  const subscription = useClient((s) => s.subscription);

  return (
    <div className={styles.stage}>
      {subscription && (
        <div className={styles.currentPlan}>
          Текущий тариф:&nbsp;<b>{currentPlanText(subscription)}</b>
        </div>
      )}
      {plans.length === 0 ? (
        <Pulsing period={1.5} className={styles.emptyState}>
          Загрузка тарифов...
        </Pulsing>
      ) : (
        plans.map((plan, index) => (
          <m.button
            key={plan.id}
            type="button"
            className={`${styles.planCard} ${plan.is_current ? styles.planCurrent : ''}`}
            onClick={() => flow.choosePlan(plan.id)}
            {...riseIn(index * 0.08)}
          >
            <span className={styles.planHeader}>
              <span className={styles.planName}>{plan.name}</span>
              {plan.id === 'yearly' && <span className={styles.planBadge}>Выгодно</span>}
            </span>
            <span className={styles.planPrice}>{priceText(plan.price)}</span>
            <span className={styles.planMeta}>
              <span>{durationText(plan.duration_days)}</span>
              <span>{deviceText(plan.device_limit)}</span>
            </span>
          </m.button>
        ))
      )}
    </div>
  );
}

export function MethodsStage({ flow }: { flow: PaymentFlow }) {
  const plans = useClient((s) => s.plans);
  const methods = useClient((s) => s.paymentMethods);
  const plan = plans.find((p) => p.id === flow.planId);

  return (
    <div className={styles.stage}>
      {plan && (
        <div className={styles.selectedPlan}>
          <span>{plan.name}</span>
          <span className={styles.selectedPrice}>{priceText(plan.price)}</span>
        </div>
      )}
      <h3 className={styles.methodsTitle}>Способ оплаты</h3>
      {methods.length === 0 ? (
        <Pulsing period={1.5} className={styles.emptyState}>
          Загрузка способов оплаты...
        </Pulsing>
      ) : (
        <div role="radiogroup" aria-label="Способ оплаты" className={styles.stage}>
          {methods.map((method, index) => {
            const chosen = method.id === flow.methodId;
            return (
              <m.button
                key={String(method.id)}
                type="button"
                role="radio"
                aria-checked={chosen}
                className={`${styles.methodCard} ${chosen ? styles.methodSelected : ''}`}
                onClick={() => flow.setMethodId(method.id)}
                {...riseIn(index * 0.06)}
              >
                <span className={styles.methodIcon}>{method.type === 'crypto' ? <CryptoIcon /> : <CardIcon />}</span>
                <span className={styles.methodName}>{method.description}</span>
                {chosen && (
                  <m.span className={styles.methodCheck} initial={{ scale: 0 }} animate={{ scale: 1 }}>
                    <CheckIcon />
                  </m.span>
                )}
              </m.button>
            );
          })}
        </div>
      )}
      {flow.methodError && (
        <p className={styles.error} role="alert">
          {flow.methodError}
        </p>
      )}
      <GrowButton
        type="button"
        className={`btn btn-primary ${styles.payButton}`}
        disabled={flow.methodId === null || flow.creating}
        onClick={() => void flow.pay()}
      >
        {flow.creating ? 'Создание платежа...' : 'Оплатить'}
      </GrowButton>
    </div>
  );
}
