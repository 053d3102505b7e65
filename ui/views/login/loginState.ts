// Local state of the sign-in screen, shared by its panels; discarded when the view is left.
import { useState } from 'react';

export type Mode = 'login' | 'register' | 'verify' | 'forgot';
export type Method = 'email' | 'telegram';

export function useLoginState() {
  const [mode, setMode] = useState<Mode>('login');
  const [method, setMethod] = useState<Method>('email');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [name, setName] = useState('');
  const [telegramUser, setTelegramUser] = useState('');
  const [code, setCode] = useState('');
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [busy, setBusy] = useState(false);

  const clearMessages = () => {
    setError('');
    setNotice('');
  };

  /** Runs one store action with the busy flag on; the result is applied whatever the mode is by then. */
  const runBusy = async (work: () => Promise<void>) => {
    clearMessages();
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  return {
    mode, setMode, method, setMethod,
    email, setEmail, password, setPassword, name, setName,
    telegramUser, setTelegramUser, code, setCode,
    error, setError, notice, setNotice, busy, setBusy,
    clearMessages, runBusy,
  };
}

export type LoginState = ReturnType<typeof useLoginState>;

/** Keeps only digits, at most six. */
export const onlyCodeDigits = (text: string) => text.replace(/\D/g, '').slice(0, 6);

/** The Telegram user name as sent: trimmed, one leading "@" removed. */
export const telegramNameToSend = (text: string) => text.trim().replace(/^@/, '');

// The address form web engines accept for an e-mail field (WHATWG "valid e-mail address").
const EMAIL_FORM =
  /^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;

/**
 * The screen's own check of a form's required fields, in place of the web engine's bubble
 * (which speaks the engine's language, not the page's): the first problem's text, or ''.
 */
export function formProblem(fields: { email?: string; password?: string }): string {
  if (fields.email !== undefined) {
    const email = fields.email.trim();
    if (!email) return 'Введите email';
    if (!EMAIL_FORM.test(email)) return 'Введите корректный email';
  }
  if (fields.password !== undefined && !fields.password) return 'Введите пароль';
  return '';
}
