// One row of "Параметры": a label and its switch.
import styles from './SettingsScreen.module.css';

interface SwitchRowProps {
  id: string; // names the label the switch is labelled by
  label: string;
  on: boolean;
  disabled?: boolean; // while the state is not known yet
  onToggle: () => void;
}

export function SwitchRow({ id, label, on, disabled, onToggle }: SwitchRowProps) {
  return (
    <div className={styles.row}>
      <span className={styles.label} id={id}>
        {label}
      </span>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-labelledby={id}
        disabled={disabled}
        className={`${styles.toggle} ${on ? styles.toggleOn : ''}`}
        onClick={onToggle}
      >
        <span className={styles.toggleSlider} />
      </button>
    </div>
  );
}
