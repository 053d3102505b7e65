import type { ReactNode } from 'react';
import { m } from 'framer-motion';
import styles from './SettingsScreen.module.css';

/** One settings section: an upper-case title and its content, rising in after `delay` seconds. */
export function Section({ title, delay, children }: { title?: string; delay: number; children: ReactNode }) {
  return (
    <m.section
      className={styles.section}
      initial={{ opacity: 0, y: 10 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ delay, duration: 0.3 }}
    >
      {title && <h3 className={styles.sectionTitle}>{title}</h3>}
      {children}
    </m.section>
  );
}
