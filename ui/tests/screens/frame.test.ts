import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, openPage, type Session } from './harness/session';

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

describe('window frame', () => {
  it('starts on the sign-in screen and the title bar moves, minimizes and hides the window', async () => {
    const { page, host, context } = await openPage(session);
    await expect.poll(() => page.getByPlaceholder('Email').isVisible()).toBe(true);
    expect(await page.evaluate(() => document.documentElement.hasAttribute('data-korven-host'))).toBe(true);

    await page.getByText('KORVEN', { exact: true }).first().dispatchEvent('mousedown');
    await page.getByTestId('drag-region').dispatchEvent('mousedown');
    await page.getByRole('button', { name: 'Свернуть' }).click();
    await page.getByRole('button', { name: 'Закрыть' }).click();
    expect(host.windowOps).toEqual(['drag', 'minimize', 'hide']);
    await context.close();
  });
});
