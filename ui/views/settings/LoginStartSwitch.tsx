// The options row "Запускать при входе в систему": the host's autostart entry, as it is now.
import { useEffect, useState } from 'react';
import { readLoginStart, writeLoginStart } from '../../model/loginStart';
import styles from './SettingsScreen.module.css';

export function LoginStartSwitch() {
  // Unknown until the host answers; the switch waits for it.
  const [enabled, setEnabled] = useState<boolean | null>(null);

  useEffect(() => {
    let shown = true;
    void readLoginStart().then((state) => {
      if (shown) setEnabled(state);
    });
    return () => {
      shown = false;
    };
  }, []);

  const toggle = async () => {
    if (enabled === null) return;
    const state = await writeLoginStart(!enabled);
    setEnabled(state ?? (await readLoginStart()));
  };

  return (
    <div className={styles.row}>
      <span className={styles.label} id="login-start-label">
        Запускать при входе в систему
      </span>
      <button
        type="button"
        role="switch"
        aria-checked={enabled === true}
        aria-labelledby="login-start-label"
        disabled={enabled === null}
        className={`${styles.toggle} ${enabled ? styles.toggleOn : ''}`}
        onClick={() => void toggle()}
      >
        <span className={styles.toggleSlider} />
      </button>
    </div>
  );
}
