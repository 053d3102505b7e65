// Settings section "Безопасность": the password change form.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { actions } from '../hooks';
import { ChevronIcon } from '../components/screenIcons';
import { Section } from './Section';
import styles from './SettingsScreen.module.css';
import { TextField } from '../components/TextField';

export function SecuritySection() {
  const [open, setOpen] = useState(false);
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [saving, setSaving] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const cancel = () => {
    setOpen(false);
    setCurrent('');
    setNext('');
    setError('');
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    setError('');
    setNotice('');
    if (next.length < 8) {
      setError('Новый пароль должен быть не менее 8 символов');
      return;
    }
    setSaving(true);
    const result = await actions().changePassword(current, next);
    if (result.success) {
      setNotice(result.message || 'Пароль успешно изменён');
      setCurrent('');
      setNext('');
      clearTimeout(closeTimer.current);
      closeTimer.current = setTimeout(() => {
        setOpen(false);
        setNotice('');
      }, 2000);
    } else {
      setError(result.error || 'Ошибка смены пароля');
    }
    setSaving(false);
  };

  return (
    <Section title="Безопасность" delay={0.2}>
      <div className={styles.card}>
        {open ? (
          <form className={styles.passwordForm} onSubmit={(e) => void save(e)}>
            <TextField
              type="password"
              label="Текущий пароль"
              autoComplete="current-password"
              value={current}
              onValueChange={setCurrent}
            />
            <TextField
              type="password"
              label="Новый пароль (мин. 8 символов)"
              autoComplete="new-password"
              value={next}
              onValueChange={setNext}
            />
            {error && (
              <p className={styles.formError} role="alert">
                {error}
              </p>
            )}
            {notice && (
              <p className={styles.formSuccess} role="status">
                {notice}
              </p>
            )}
            <div className={styles.buttonPair}>
              <button type="button" className="btn btn-ghost" onClick={cancel}>
                Отмена
              </button>
              <button type="submit" className="btn btn-primary" disabled={saving || !current || !next}>
                {saving ? 'Сохранение...' : 'Сохранить'}
              </button>
            </div>
          </form>
        ) : (
          <button type="button" className={styles.actionBtn} onClick={() => setOpen(true)}>
            <span className={styles.actionText}>Сменить пароль</span>
            <ChevronIcon />
          </button>
        )}
      </div>
    </Section>
  );
}
