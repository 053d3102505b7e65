// Waiting for the page to come to rest instead of for a fixed time.
import type { Page } from 'playwright-core';

/**
 * Waits until every entrance or transition has finished. framer-motion runs opacity and transform
 * as Web Animations (delays included), so they are the document's animations; endless ones (a
 * pulse, the waiting dots) never finish and do not count. Two frames first, so that animations
 * started by what was just done are running when they are looked for.
 */
export async function settled(page: Page): Promise<void> {
  await page.evaluate(
    () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))),
  );
  await page.waitForFunction(() =>
    document
      .getAnimations()
      .every((animation) => animation.playState !== 'running' || animation.effect?.getComputedTiming().iterations === Infinity),
  );
}

/** Waits until the page's fonts are loaded and laid out (after a style change that names another face). */
export async function fontsApplied(page: Page): Promise<void> {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
  });
}
