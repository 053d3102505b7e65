// The sign-in screen: one card with the logo, the mode switch and the panel of the current mode.
import { useEffect } from 'react';
import { AnimatePresence, m } from 'framer-motion';
import { LogoFace } from '../components/Logo';
import { useLoginState, type Mode } from './loginState';
import { LoginPanel } from './LoginPanel';
import { once, onDemand } from '../frame/onDemand';
import styles from './LoginScreen.module.css';

// The panels reached from the sign-in panel come as a script of their own, fetched when the mode
// first leaves the sign-in panel.
const accountPanels = once(() => import('./AccountPanels'));
const RegisterPanel = onDemand(() => accountPanels().then((module) => module.RegisterPanel));
const VerifyPanel = onDemand(() => accountPanels().then((module) => module.VerifyPanel));
const ForgotPanel = onDemand(() => accountPanels().then((module) => module.ForgotPanel));

const panelMotion: Record<Mode, object> = {
  login: { initial: { opacity: 0, x: -20 }, animate: { opacity: 1, x: 0 }, exit: { opacity: 0, x: 20 } },
  register: { initial: { opacity: 0, x: 20 }, animate: { opacity: 1, x: 0 }, exit: { opacity: 0, x: -20 } },
  verify: { initial: { opacity: 0, y: 10 }, animate: { opacity: 1, y: 0 }, exit: { opacity: 0 } },
  forgot: { initial: { opacity: 0, y: 10 }, animate: { opacity: 1, y: 0 }, exit: { opacity: 0 } },
};

export function LoginScreen() {
  const state = useLoginState();
  const { mode, setMode, clearMessages } = state;
  useEffect(() => {
    if (mode !== 'login') void accountPanels();
  }, [mode]);

  const chooseMode = (next: 'login' | 'register') => {
    clearMessages();
    setMode(next);
  };

  return (
    <div className={styles.container}>
      <m.div
        className={styles.card}
        initial={{ opacity: 0, y: 20 }}
        animate={{ opacity: 1, y: 0 }}
        transition={{ duration: 0.4, delay: 0.1 }}
      >
        <m.div
          className={styles.logo}
          initial={{ scale: 0.8, opacity: 0 }}
          animate={{ scale: 1, opacity: 1 }}
          transition={{ duration: 0.5 }}
        >
          <LogoFace size={64} />
        </m.div>
        <h1 className={styles.title}>KORVEN</h1>
        <p className={styles.subtitle}>Хитрее любых блокировок</p>

        {(mode === 'login' || mode === 'register') && (
          <div className={styles.tabs} role="group" aria-label="Вход или регистрация">
            {(['login', 'register'] as const).map((part) => (
              <button
                key={part}
                type="button"
                className={`${styles.tab} ${mode === part ? styles.tabActive : ''}`}
                aria-pressed={mode === part}
                onClick={() => chooseMode(part)}
              >
                {part === 'login' ? 'Вход' : 'Регистрация'}
              </button>
            ))}
          </div>
        )}

        <AnimatePresence mode="wait">
          <m.div key={mode} {...panelMotion[mode]} transition={{ duration: 0.2 }}>
            {mode === 'login' && <LoginPanel state={state} />}
            {mode === 'register' && <RegisterPanel state={state} />}
            {mode === 'verify' && <VerifyPanel state={state} />}
            {mode === 'forgot' && <ForgotPanel state={state} />}
          </m.div>
        </AnimatePresence>
      </m.div>
    </div>
  );
}
