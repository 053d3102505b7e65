// The "Параметры" row that turns the block of traffic outside the tunnel, while the VPN is down, on or off.
import { actions, useClient } from '../hooks';
import styles from './SettingsScreen.module.css';

export function BlockOutsideTunnelRow() {
  const enabled = useClient((s) => s.blockOutsideTunnel);
  return (
    <div className={styles.row}>
      <span className={styles.label} id="block-outside-tunnel-label">
        Блокировать интернет при обрыве VPN
      </span>
      <button
        type="button"
        role="switch"
        aria-checked={enabled}
        aria-labelledby="block-outside-tunnel-label"
        className={`${styles.toggle} ${enabled ? styles.toggleOn : ''}`}
        onClick={() => actions().setBlockOutsideTunnel(!enabled)}
      >
        <span className={styles.toggleSlider} />
      </button>
    </div>
  );
}
