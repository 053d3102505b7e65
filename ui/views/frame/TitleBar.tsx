// The page's own title bar: drag strip, logo, minimize and close (which only hides the window).
import type { MouseEvent } from 'react';
import { SmallLogo } from '../components/Logo';
import { hideWindow, minimizeWindow, startWindowDrag } from '../../model/shell';
import styles from './TitleBar.module.css';

export function TitleBar() {
  // The bar itself drags only for a single left press on its own few uncovered pixels.
  const onBarMouseDown = (event: MouseEvent<HTMLElement>) => {
    if (event.target === event.currentTarget && event.button === 0 && event.detail === 1) startWindowDrag();
  };

  return (
    <header className={styles.titleBar} data-drag-region onMouseDown={onBarMouseDown}>
      <div className={styles.dragRegion} data-drag-region data-testid="drag-region" onMouseDown={startWindowDrag} />
      <div className={styles.logo}>
        <SmallLogo />
        <span className={styles.title}>KORVEN</span>
      </div>
      <div className={styles.controls}>
        <button type="button" className={styles.controlBtn} aria-label="Свернуть" title="Свернуть" onClick={minimizeWindow}>
          <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true" focusable="false">
            <rect x="0" y="5" width="12" height="2" fill="currentColor" />
          </svg>
        </button>
        <button
          type="button"
          className={`${styles.controlBtn} ${styles.closeBtn}`}
          aria-label="Закрыть"
          title="Закрыть"
          onClick={hideWindow}
        >
          <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true" focusable="false">
            <path d="M1 1L11 11M11 1L1 11" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
          </svg>
        </button>
      </div>
    </header>
  );
}
