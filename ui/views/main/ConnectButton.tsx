// The one big button: connect, disconnect, or a disabled sweep while connecting.
import { m } from 'framer-motion';
import styles from './ConnectButton.module.css';

interface Props {
  isConnected: boolean;
  isConnecting: boolean;
  onPress: () => void;
}

export function ConnectButton({ isConnected, isConnecting, onPress }: Props) {
  const label = isConnecting ? 'ПОДКЛЮЧЕНИЕ...' : isConnected ? 'ОТКЛЮЧИТЬ' : 'ПОДКЛЮЧИТЬ';
  const look = isConnecting ? styles.connecting : isConnected ? styles.connected : '';
  return (
    <m.button
      type="button"
      className={`${styles.button} ${look}`}
      disabled={isConnecting}
      onClick={onPress}
      whileHover={isConnecting ? undefined : { scale: 1.02 }}
      whileTap={isConnecting ? undefined : { scale: 0.98 }}
    >
      {isConnecting && <span className={styles.loadingBorder} aria-hidden="true" />}
      <span className={styles.label}>{label}</span>
    </m.button>
  );
}
