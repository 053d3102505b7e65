// The header shared by the settings and payment screens: back arrow and title.
import { BackIcon } from './screenIcons';
import styles from './ScreenHeader.module.css';

export const screenStyles = styles;

export function ScreenHeader({ title, onBack }: { title: string; onBack: () => void }) {
  return (
    <div className={styles.header}>
      <button type="button" className={styles.backBtn} aria-label="Назад" title="Назад" onClick={onBack}>
        <BackIcon />
      </button>
      <h2 className={styles.title}>{title}</h2>
    </div>
  );
}
