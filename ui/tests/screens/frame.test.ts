import { describe, expect, it } from 'vitest';
import { screenSession } from './harness/lifecycle';

const screens = screenSession();

describe('window frame', () => {
  it('moves the window from the strip and the logo, but not from the buttons', async () => {
    const { page, host } = await screens.open();
    await page.getByPlaceholder('Email').waitFor();
    expect(await page.evaluate(() => document.documentElement.hasAttribute('data-korven-host'))).toBe(true);

    const logo = await page.getByText('KORVEN', { exact: true }).first().boundingBox();
    if (!logo) throw new Error('no title');
    await page.mouse.move(logo.x + 5, logo.y + 5);
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(200, 20);
    await page.mouse.down();
    await page.mouse.up();
    expect(host.windowOps).toEqual(['drag', 'drag']);

    await page.getByRole('button', { name: 'Свернуть' }).click();
    await page.getByRole('button', { name: 'Закрыть' }).click();
    expect(host.windowOps).toEqual(['drag', 'drag', 'minimize', 'hide']);
  });

  it('hides the window while connected and leaves the connection up', async () => {
    const { page, host } = await screens.openMain();
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
    await page.getByRole('button', { name: 'ОТКЛЮЧИТЬ' }).waitFor();
    await page.getByRole('button', { name: 'Закрыть' }).click();
    expect(host.windowOps).toEqual(['hide']);
    expect(host.engine.running).toBe(true);
    expect(host.engine.calls.some((c) => c.cmd === 'disconnect_vpn')).toBe(false);
  });

  it('never shows two views during rapid switching', async () => {
    const { page } = await screens.openMain();
    // Count the views on every animation frame while the user switches back and forth.
    await page.evaluate(() => {
      const w = window as unknown as { __mostViews: number; __seen: string[] };
      w.__mostViews = 0;
      w.__seen = [];
      const sample = () => {
        const views = [...document.querySelectorAll('[data-view]')].map((v) => v.getAttribute('data-view')).join('+');
        if (w.__seen[w.__seen.length - 1] !== views) w.__seen.push(views);
        w.__mostViews = Math.max(w.__mostViews, document.querySelectorAll('[data-view]').length);
        requestAnimationFrame(sample);
      };
      sample();
    });
    for (let i = 0; i < 4; i++) {
      await page.getByRole('button', { name: 'Настройки' }).click();
      await page.getByRole('button', { name: 'Назад' }).click();
    }
    await expect.poll(() => page.locator('[data-view]').getAttribute('data-view')).toBe('main');
    expect(await page.evaluate(() => (window as unknown as { __mostViews: number }).__mostViews)).toBe(1);
    const seen = await page.evaluate(() => (window as unknown as { __seen: string[] }).__seen);
    expect(seen.filter((views) => views.includes('+'))).toEqual([]);
  });

  it('starts on the sign-in screen with a kept sign-in and switches to main after the check', async () => {
    const { page, host } = await screens.open({ signedIn: true });
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).waitFor();
    expect(host.service.calls('GET /s/tok-1/info').length).toBeGreaterThan(0);
  });
});
