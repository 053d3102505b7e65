// Panel "login": the Email/Telegram switch, the email form, and the Telegram form of its own script.
import type { FormEvent } from 'react';
import { AnimatePresence, m } from 'framer-motion';
import { actions } from '../hooks';
import { MessageLine } from '../components/Feedback';
import { formProblem, type LoginState, type Method } from './loginState';
import { SubmitButton } from './SubmitButton';
import { onDemand } from '../frame/onDemand';
import styles from './LoginScreen.module.css';
import { TextField } from '../components/TextField';

// The Telegram form, the second of the switch, comes as a script of its own fetched when chosen.
const TelegramForm = onDemand(() => import('./TelegramForm').then((module) => module.TelegramForm));

const formMotion: Record<Method, object> = {
  email: { initial: { opacity: 0, x: -10 }, animate: { opacity: 1, x: 0 }, exit: { opacity: 0, x: 10 } },
  telegram: { initial: { opacity: 0, x: 10 }, animate: { opacity: 1, x: 0 }, exit: { opacity: 0, x: -10 } },
};

function EmailForm({ state }: { state: LoginState }) {
  const { email, setEmail, password, setPassword, error, busy } = state;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    state.clearMessages();
    const problem = formProblem({ email, password });
    if (problem) {
      state.setError(problem);
      return;
    }
    void state.runBusy(async () => {
      const result = await actions().login(email, password);
      if (result.success) return;
      const text = result.error ?? '';
      if (text.includes('не подтверждён')) {
        state.setMode('verify');
        state.setNotice('Email не подтверждён. Проверьте почту.');
      } else {
        state.setError(text || 'Неверный email или пароль');
      }
    });
  };

  return (
    <form className={styles.loginForm} onSubmit={submit} noValidate>
      <TextField
        type="email"
        label="Email"
        autoComplete="username"
        required
        autoFocus
        value={email}
        onValueChange={setEmail}
      />
      <TextField
        type="password"
        label="Пароль"
        autoComplete="current-password"
        required
        value={password}
        onValueChange={setPassword}
      />
      <MessageLine text={error} className={styles.error} role="alert" />
      <SubmitButton busy={busy} idle="Войти" working="Вход..." />
      <button
        type="button"
        className={styles.linkBtn}
        onClick={() => {
          state.clearMessages();
          state.setMode('forgot');
        }}
      >
        Забыли пароль?
      </button>
    </form>
  );
}

export function LoginPanel({ state }: { state: LoginState }) {
  const { method } = state;
  const chooseMethod = (next: Method) => {
    if (next === 'telegram') void TelegramForm.load();
    state.setMethod(next);
    state.clearMessages();
  };

  return (
    <div className={styles.form}>
      <div className={styles.loginTabs} role="group" aria-label="Способ входа">
        {(['email', 'telegram'] as const).map((part) => (
          <button
            key={part}
            type="button"
            className={`${styles.loginTab} ${method === part ? styles.loginTabActive : ''}`}
            aria-pressed={method === part}
            onClick={() => chooseMethod(part)}
          >
            {part === 'email' ? 'Email' : 'Telegram'}
          </button>
        ))}
      </div>
      <AnimatePresence mode="wait">
        <m.div key={method} {...formMotion[method]} transition={{ duration: 0.15 }}>
          {method === 'email' ? <EmailForm state={state} /> : <TelegramForm state={state} />}
        </m.div>
      </AnimatePresence>
    </div>
  );
}
