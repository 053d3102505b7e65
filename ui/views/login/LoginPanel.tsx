// Panel "login": the Email/Telegram switch and the two sign-in forms.
import type { FormEvent } from 'react';
import { AnimatePresence, m } from 'framer-motion';
import { actions } from '../hooks';
import { openExternal } from '../../model/shell';
import { ChatIcon } from '../components/icons';
import { GrowButton, MessageLine, Pulsing } from '../components/Feedback';
import { formProblem, onlyCodeDigits, telegramNameToSend, type LoginState, type Method } from './loginState';
import styles from './LoginScreen.module.css';

import { settings } from '../../model/settings';
import { TextField } from '../components/TextField';

const formMotion: Record<Method, object> = {
  email: { initial: { opacity: 0, x: -10 }, animate: { opacity: 1, x: 0 }, exit: { opacity: 0, x: 10 } },
  telegram: { initial: { opacity: 0, x: 10 }, animate: { opacity: 1, x: 0 }, exit: { opacity: 0, x: -10 } },
};

function SubmitButton({ busy, idle, working }: { busy: boolean; idle: string; working: string }) {
  return (
    <GrowButton type="submit" className={`btn btn-primary ${styles.submit}`} disabled={busy}>
      {busy ? <Pulsing>{working}</Pulsing> : idle}
    </GrowButton>
  );
}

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

function TelegramForm({ state }: { state: LoginState }) {
  const { telegramUser, setTelegramUser, code, setCode, error, busy } = state;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    state.clearMessages();
    if (!telegramUser.trim()) {
      state.setError('Введите Telegram username');
      return;
    }
    if (code.trim().length !== 6) {
      state.setError('Введите 6-значный код из бота');
      return;
    }
    void state.runBusy(async () => {
      const result = await actions().loginTelegram(telegramNameToSend(telegramUser), code.trim());
      if (!result.success) state.setError(result.error || 'Ошибка авторизации');
    });
  };

  return (
    <form className={styles.loginForm} onSubmit={submit} noValidate>
      <div className={styles.tgInstructions}>
        <p>
          1. Откройте бот <b>{settings.telegramBotName}</b>
        </p>
        <p>
          2. Отправьте команду <b>/login</b>
        </p>
        <p>3. Введите данные ниже</p>
      </div>
      <button type="button" className={styles.tgBotBtn} onClick={() => void openExternal(settings.telegramBotLink)}>
        <ChatIcon />
        Открыть бот
      </button>
      <TextField
        type="text"
        label="Telegram username"
        autoComplete="off"
        required
        value={telegramUser}
        onValueChange={setTelegramUser}
      />
      <TextField
        type="text"
        label="Код из бота (6 цифр)"
        autoComplete="one-time-code"
        inputMode="numeric"
        maxLength={6}
        required
        value={code}
        onValueChange={(text) => setCode(onlyCodeDigits(text))}
      />
      <MessageLine text={error} className={styles.error} role="alert" />
      <SubmitButton busy={busy} idle="Войти" working="Вход..." />
    </form>
  );
}

export function LoginPanel({ state }: { state: LoginState }) {
  const { method } = state;
  const chooseMethod = (next: Method) => {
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
