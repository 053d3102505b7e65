// The root: background layers, title bar, and exactly one of the four views with its slide.
import { useEffect, useState } from 'react';
import { AnimatePresence, LazyMotion, m } from 'framer-motion';
import { useClient } from '../hooks';
import { TitleBar } from './TitleBar';
import { LinkOfferDialog } from './LinkOfferDialog';
import { LoginScreen } from '../login/LoginScreen';
import { MainScreen } from '../main/MainScreen';
import { onDemand } from './onDemand';
import { useRootTimers } from '../../hooks/useRootTimers';
import styles from './App.module.css';

// The screens a user opens from the main one come as scripts of their own, fetched when opened.
const SettingsScreen = onDemand(() => import('../settings/SettingsScreen').then((module) => module.SettingsScreen));
const PaymentScreen = onDemand(() => import('../payment/PaymentScreen').then((module) => module.PaymentScreen));

export type View = 'login' | 'main' | 'settings' | 'payment';

const slide = {
  initial: { opacity: 0, x: 20 },
  animate: { opacity: 1, x: 0 },
  exit: { opacity: 0, x: -20 },
  transition: { duration: 0.25 },
};

// Asked for while the main script runs, so the chunk is in by the first frame or soon after; until
// it arrives the views render in their initial state and animate once it is in.
const motionFeatures = import('./motionFeatures').then((features) => features.default);
const loadMotionFeatures = () => motionFeatures;

export function App() {
  const isAuthenticated = useClient((s) => s.isAuthenticated);
  const [view, setView] = useState<View>('login');
  useRootTimers();

  useEffect(() => {
    setView(isAuthenticated ? 'main' : 'login');
  }, [isAuthenticated]);

  const toMain = () => setView('main');
  const toSettings = () => {
    void SettingsScreen.load();
    setView('settings');
  };
  const toPayment = () => {
    void PaymentScreen.load();
    setView('payment');
  };

  return (
    <LazyMotion features={loadMotionFeatures} strict>
      <div className="bg-pattern" />
      <div className="bg-grid" />
      <div className="container">
        <TitleBar />
        <main className={styles.content}>
          <AnimatePresence mode="wait">
            <m.div key={view} className={styles.view} data-view={view} {...slide}>
              {view === 'login' && <LoginScreen />}
              {view === 'main' && <MainScreen onOpenSettings={toSettings} onOpenPayment={toPayment} />}
              {view === 'settings' && <SettingsScreen onBack={toMain} onOpenPayment={toPayment} />}
              {view === 'payment' && <PaymentScreen onBack={toMain} />}
            </m.div>
          </AnimatePresence>
          <LinkOfferDialog />
        </main>
      </div>
    </LazyMotion>
  );
}
