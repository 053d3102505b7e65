// The submit button of the sign-in forms: grows under the pointer, pulses its text while busy.
import { GrowButton, Pulsing } from '../components/Feedback';
import styles from './LoginScreen.module.css';

export function SubmitButton({ busy, idle, working }: { busy: boolean; idle: string; working: string }) {
  return (
    <GrowButton type="submit" className={`btn btn-primary ${styles.submit}`} disabled={busy}>
      {busy ? <Pulsing>{working}</Pulsing> : idle}
    </GrowButton>
  );
}
