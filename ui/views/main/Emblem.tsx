// The animated fox emblem that shows the connection state.
import { m } from 'framer-motion';
import { LogoFace } from '../components/Logo';
import styles from './Emblem.module.css';

interface Props {
  isConnected: boolean;
  isConnecting: boolean;
  size?: number;
}

export function Emblem({ isConnected, isConnecting, size = 120 }: Props) {
  const color = isConnected ? '#22c55e' : '#ff6b2c';
  const restingGlow = isConnected ? 0.5 : isConnecting ? 0.3 : 0.15;
  const glowSize = size * 1.4;
  const ringSize = size + 20;
  const ringLook = isConnected ? styles.ringConnected : '';

  return (
    <div className={styles.emblem} style={{ width: size, height: size }} data-testid="emblem">
      <m.div
        className={styles.glow}
        style={{
          width: glowSize,
          height: glowSize,
          background: `radial-gradient(circle, ${color} 0%, transparent 70%)`,
        }}
        animate={isConnecting ? { scale: [1, 1.2, 1], opacity: [0.3, 0.6, 0.3] } : { scale: 1, opacity: restingGlow }}
        transition={isConnecting ? { duration: 1.5, ease: 'easeInOut', repeat: Infinity } : { duration: 0.3 }}
      />
      <m.div
        className={`${styles.ring} ${ringLook} ${isConnecting ? styles.ringConnecting : ''}`}
        style={{ width: ringSize, height: ringSize }}
        animate={isConnecting ? { rotate: 360 } : { rotate: 0 }}
        transition={isConnecting ? { duration: 2, ease: 'linear', repeat: Infinity } : { duration: 0 }}
      />
      <div className={isConnected ? `${styles.face} ${styles.faceBreathing}` : styles.face}>
        <LogoFace size={size} color={color} eyesPulse={isConnected} />
      </div>
    </div>
  );
}
