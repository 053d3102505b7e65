import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { screenSession } from './harness/lifecycle';
import { fontsApplied, settled } from './harness/settled';

const screens = screenSession();

/** Heights and vertical places of the page's block boxes (an inline box's height is its face's own). */
const layout = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('header, [data-view] *')]
      .filter((el) => !(el instanceof SVGElement) && getComputedStyle(el).display !== 'inline')
      .map((el) => {
        const box = el.getBoundingClientRect();
        return `${el.tagName} ${Math.round(box.top)} ${Math.round(box.height)}`;
      }),
  );

async function withFace(page: Page, face: string) {
  await page.addStyleTag({ content: `:root { --font-page: '${face}', sans-serif !important; }` });
  await fontsApplied(page);
}

describe('visual style', () => {
  it.each(['sign-in', 'main'])('keeps the %s layout whatever face stands in for the web font', async (screen) => {
    const { page } = screen === 'main' ? await screens.openMain() : await screens.open();
    await page.getByRole('button', { name: screen === 'main' ? 'Настройки' : 'Войти' }).waitFor();
    await settled(page);
    await withFace(page, 'DejaVu Sans');
    const sans = await layout(page);
    await withFace(page, 'Liberation Serif');
    const serif = await layout(page);
    expect(serif).toEqual(sans);
    expect(sans.length).toBeGreaterThan(10);
  });

  it('sets the design tokens and the title bar height', async () => {
    const { page } = await screens.open();
    const tokens = await page.evaluate(() => {
      const style = getComputedStyle(document.documentElement);
      return ['--primary', '--bg-dark', '--success', '--radius-lg'].map((name) => style.getPropertyValue(name).trim());
    });
    expect(tokens).toEqual(['#ff6b2c', '#0d0d12', '#22c55e', '20px']);
    expect((await page.locator('header').boundingBox())?.height).toBe(40);
  });

  it('shows where the keyboard focus is', async () => {
    const { page } = await screens.open();
    await page.getByPlaceholder('Email').waitFor();
    await settled(page);
    // The e-mail field has the focus first; its ring is the orange border and shadow.
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).getAttribute('placeholder'))).toBe('Email');
    await expect.poll(() => page.getByPlaceholder('Email').evaluate((el) => getComputedStyle(el).borderColor)).toBe('rgb(255, 107, 44)');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const el = document.activeElement as HTMLElement;
      return { text: el.textContent, outline: getComputedStyle(el).outlineStyle };
    });
    expect(focused).toEqual({ text: 'Войти', outline: 'solid' });
  });
});
