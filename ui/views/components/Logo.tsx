// The fox head of the brand, drawn in a 100 × 100 box.
import styles from './Logo.module.css';

/** The small title bar mark. */
export function SmallLogo() {
  return (
    <svg width={24} height={24} viewBox="0 0 100 100" aria-hidden="true" focusable="false">
      <path d="M50 10 L20 45 L10 80 L40 65 L50 85 L60 65 L90 80 L80 45 L50 10Z" fill="#ff6b2c" />
      <circle cx="35" cy="45" r="5" fill="white" />
      <circle cx="65" cy="45" r="5" fill="white" />
    </svg>
  );
}

interface FaceProps {
  size: number;
  /** Fill of the head; it changes smoothly when it changes. */
  color?: string;
  /** Eyes pulse (connected emblem). */
  eyesPulse?: boolean;
}

/** The large face: head, inner facet, eyes with pupils, nose. */
export function LogoFace({ size, color = 'var(--primary)', eyesPulse = false }: FaceProps) {
  return (
    <svg width={size} height={size} viewBox="0 0 100 100" aria-hidden="true" focusable="false">
      {/* A CSS transition, not a script-driven one: WebKitGTK left the scripted fill at its first colour. */}
      <path
        d="M50 15 L25 40 L15 75 L35 60 L50 80 L65 60 L85 75 L75 40 L50 15Z"
        style={{ fill: color, transition: 'fill 0.3s' }}
      />
      <path d="M50 25 L35 42 L30 60 L45 52 L50 68 L55 52 L70 60 L65 42 L50 25Z" fill="rgba(255, 255, 255, 0.15)" />
      {[38, 62].map((cx) => (
        <g key={cx} className={eyesPulse ? `${styles.eye} ${styles.eyePulse}` : styles.eye}>
          <circle cx={cx} cy="45" r="4" fill="white" />
          <circle cx={cx} cy="45" r="2" fill="var(--bg-dark)" />
        </g>
      ))}
      <circle cx="50" cy="55" r="3" fill="var(--bg-dark)" />
    </svg>
  );
}
