// Small pieces the screens share: message lines, pulsing busy texts, the primary submit button.
import type { ReactNode } from 'react';
import { m, type HTMLMotionProps } from 'framer-motion';

/** A message line that fades in from 10 px above; renders nothing for an empty text. */
export function MessageLine({ text, className, role }: { text: string; className?: string; role?: 'alert' | 'status' }) {
  if (!text) return null;
  return (
    <m.p
      className={className}
      role={role}
      initial={{ opacity: 0, y: -10 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.2 }}
    >
      {text}
    </m.p>
  );
}

/** Text that pulses in opacity without end while something loads or runs. */
export function Pulsing({ children, period = 1, className }: { children: ReactNode; period?: number; className?: string }) {
  return (
    <m.span
      className={className}
      animate={{ opacity: [1, 0.5, 1] }}
      transition={{ duration: period, repeat: Infinity, ease: 'easeInOut' }}
    >
      {children}
    </m.span>
  );
}

/** A primary button that grows under the pointer and shrinks while pressed. */
export function GrowButton({
  grow = 1.02,
  shrink = 0.98,
  disabled,
  ...rest
}: HTMLMotionProps<'button'> & { grow?: number; shrink?: number }) {
  return (
    <m.button
      whileHover={disabled ? undefined : { scale: grow }}
      whileTap={disabled ? undefined : { scale: shrink }}
      disabled={disabled}
      {...rest}
    />
  );
}
