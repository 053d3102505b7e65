// The Telegram form of panel "login": the bot's instructions, the user name and the code from the bot.
import type { FormEvent } from 'react';
import { actions } from '../hooks';
import { openExternal } from '../../model/shell';
import { ChatIcon } from '../components/screenIcons';
import { MessageLine } from '../components/Feedback';
import { onlyCodeDigits, telegramNameToSend, type LoginState } from './loginState';
import { SubmitButton } from './SubmitButton';
import styles from './LoginScreen.module.css';
import { settings } from '../../model/settings';
import { TextField } from '../components/TextField';

export function TelegramForm({ state }: { state: LoginState }) {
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
