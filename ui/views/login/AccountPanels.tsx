// Panels "register", "verify" and "forgot" of the sign-in screen.
import type { FormEvent } from 'react';
import { actions } from '../hooks';
import { MailIcon } from '../components/screenIcons';
import { GrowButton, MessageLine, Pulsing } from '../components/Feedback';
import { formProblem, type LoginState } from './loginState';
import styles from './LoginScreen.module.css';
import { TextField } from '../components/TextField';

function BackToLogin({ state }: { state: LoginState }) {
  return (
    <button
      type="button"
      className={styles.linkBtn}
      onClick={() => {
        state.clearMessages();
        state.setMode('login');
      }}
    >
      Вернуться ко входу
    </button>
  );
}

export function RegisterPanel({ state }: { state: LoginState }) {
  const { name, setName, email, setEmail, password, setPassword, error, busy } = state;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    state.clearMessages();
    const problem = formProblem({ email, password });
    if (problem) {
      state.setError(problem);
      return;
    }
    if (password.length < 8) {
      state.setError('Пароль должен быть не менее 8 символов');
      return;
    }
    void state.runBusy(async () => {
      const result = await actions().register(email, password, name === '' ? undefined : name);
      if (result.success) {
        state.setMode('verify');
        state.setNotice(result.message || 'Проверьте почту для подтверждения email');
      } else {
        state.setError(result.error || 'Ошибка регистрации');
      }
    });
  };

  return (
    <form className={styles.form} onSubmit={submit} noValidate>
      <TextField
        type="text"
        label="Имя (необязательно)"
        autoComplete="name"
        value={name}
        onValueChange={setName}
      />
      <TextField
        type="email"
        label="Email"
        autoComplete="email"
        required
        value={email}
        onValueChange={setEmail}
      />
      <TextField
        type="password"
        label="Пароль (мин. 8 символов)"
        autoComplete="new-password"
        required
        minLength={8}
        value={password}
        onValueChange={setPassword}
      />
      <MessageLine text={error} className={styles.error} role="alert" />
      <GrowButton type="submit" className={`btn btn-primary ${styles.submit}`} disabled={busy}>
        {busy ? <Pulsing>Регистрация...</Pulsing> : 'Зарегистрироваться'}
      </GrowButton>
    </form>
  );
}

export function VerifyPanel({ state }: { state: LoginState }) {
  const { email, notice, error, busy } = state;

  const resend = () =>
    void state.runBusy(async () => {
      const result = await actions().resendVerification(email);
      if (result.success) state.setNotice(result.message || 'Письмо отправлено повторно');
      else state.setError(result.error || 'Ошибка');
    });

  return (
    <div className={styles.form}>
      <div className={styles.messageBox}>
        <MailIcon />
        <p className={styles.messageText} role="status">
          {notice || 'Проверьте почту и подтвердите email для активации аккаунта.'}
        </p>
        <p className={styles.messageEmail}>{email}</p>
      </div>
      <MessageLine text={error} className={styles.error} role="alert" />
      <button type="button" className={`btn btn-ghost ${styles.submit}`} disabled={busy} onClick={resend}>
        {busy ? 'Отправка...' : 'Отправить письмо повторно'}
      </button>
      <BackToLogin state={state} />
    </div>
  );
}

export function ForgotPanel({ state }: { state: LoginState }) {
  const { email, setEmail, error, notice, busy } = state;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    state.clearMessages();
    const problem = formProblem({ email });
    if (problem) {
      state.setError(problem);
      return;
    }
    void state.runBusy(async () => {
      const result = await actions().forgotPassword(email);
      if (result.success) state.setNotice(result.message || 'Проверьте почту для сброса пароля');
      else state.setError(result.error || 'Ошибка');
    });
  };

  return (
    <form className={styles.form} onSubmit={submit} noValidate>
      <p className={styles.hint}>Введите email, и мы отправим ссылку для сброса пароля</p>
      <TextField
        type="email"
        label="Email"
        autoComplete="email"
        required
        autoFocus
        value={email}
        onValueChange={setEmail}
      />
      <MessageLine text={error} className={styles.error} role="alert" />
      <MessageLine text={notice} className={styles.success} role="status" />
      <GrowButton type="submit" className={`btn btn-primary ${styles.submit}`} disabled={busy}>
        {busy ? 'Отправка...' : 'Сбросить пароль'}
      </GrowButton>
      <BackToLogin state={state} />
    </form>
  );
}
