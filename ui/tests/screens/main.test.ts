import { describe, expect, it } from 'vitest';
import { screenSession } from './harness/lifecycle';
import { FakeHost } from './harness/fakeHost';
import { DAY, HOUR, subscriptionEnding } from '../fakes/fake_service';

const screens = screenSession();

describe('main screen', () => {
  it('walks the state table: idle, connecting (disabled), connected, and back', async () => {
    const { page, host } = await screens.openMain();
    const status = page.getByRole('status');
    expect(await status.getAttribute('data-state')).toBe('disconnected');
    expect(await status.textContent()).toBe('Не подключено');

    const heldConnects = host.hold((call) => call.cmd.startsWith('connect'));
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
    const busy = page.getByRole('button', { name: 'ПОДКЛЮЧЕНИЕ...' });
    await busy.waitFor();
    expect(await busy.isDisabled()).toBe(true);
    expect(await status.textContent()).toBe('Подключение...');
    expect(await status.getAttribute('data-state')).toBe('connecting');
    // Hovering the disabled button changes neither its shadow nor its size (once the switch from
    // the idle look, a short transition, has run: a loaded machine may read it halfway).
    await busy.hover({ force: true });
    await expect
      .poll(() => busy.evaluate((el) => [getComputedStyle(el).boxShadow, getComputedStyle(el).transform]))
      .toEqual(['none', 'none']);
    await busy.click({ force: true });
    heldConnects.release();

    await page.getByRole('button', { name: 'ОТКЛЮЧИТЬ' }).waitFor();
    expect(await status.textContent()).toBe('Защищено');
    expect(await status.getAttribute('data-state')).toBe('connected');
    expect(host.engine.calls.filter((c) => c.cmd.startsWith('connect'))).toHaveLength(1);

    await page.getByRole('button', { name: 'ОТКЛЮЧИТЬ' }).click();
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).waitFor();
    expect(host.engine.calls.some((c) => c.cmd === 'disconnect_vpn')).toBe(true);
  });

  it.each([
    { length: 120, shown: (t: string) => t },
    { length: 121, shown: (t: string) => `${t.slice(0, 120)}...` },
  ])('shows an error of $length characters as the banner says', async ({ length, shown }) => {
    const host = new FakeHost();
    const text = 'E'.repeat(length - 3) + 'END';
    host.engine.failures = ['server config refused', text];
    const { page } = await screens.openMain(host);
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
    await expect.poll(() => page.getByRole('alert').locator('span').first().textContent()).toBe(shown(text));
  });

  it.each([
    { name: 'three days left', sub: () => subscriptionEnding(3 * DAY + 2 * HOUR), banner: 'Подписка истекает через 3\u00a0дн.', card: '3\u00a0дн.' },
    { name: 'four days left', sub: () => subscriptionEnding(4 * DAY + 2 * HOUR), banner: null, card: '4\u00a0дн.' },
    { name: '90 minutes left', sub: () => subscriptionEnding(90 * 60_000), banner: 'Подписка истекает через 2\u00a0ч.', card: '2\u00a0ч.' },
    {
      name: 'active but past its end',
      sub: () => ({ status: 'active', plan: 'monthly', expires_at: new Date(Date.now() - HOUR).toISOString(), days_remaining: 0 }),
      banner: 'Подписка истекла',
      card: 'Истекла',
    },
  ])('subscription banner and card with $name', async ({ sub, banner, card }) => {
    const host = new FakeHost();
    host.service.subscription = sub();
    const { page } = await screens.openMain(host);
    const row = page.getByText('Подписка', { exact: true }).locator('..');
    await expect.poll(() => row.textContent()).toBe(`Подписка${card}`);
    const banners = page.getByText(/^Подписка ист/);
    if (banner) expect(await banners.textContent()).toBe(banner);
    else expect(await banners.count()).toBe(0);
  });

  it('without a subscription shows the expired banner, only the server row, and buys from it', async () => {
    const host = new FakeHost();
    host.service.subscription = null;
    host.service.on('GET /s/tok-1/info', { status: 404, body: {} });
    host.service.on('GET /client/status', { status: 200, body: { status: 'none' } });
    const { page } = await screens.open({ signedIn: true, kept: { cachedSingboxConfig: '{}' } }, host);
    await page.getByText('Подписка истекла').waitFor();
    expect(await page.getByText('Сервер', { exact: true }).count()).toBe(1);
    await page.getByRole('button', { name: 'Купить' }).click();
    await page.getByRole('heading', { name: 'Тарифы' }).waitFor();
  });

  it.each([
    { name: 'within a minute is retried once', after: 30_000, retried: true },
    { name: 'after a minute and a half stays stopped', after: 90_000, retried: false },
  ])('a sing-box exit $name', async ({ after, retried }) => {
    const start = Date.now();
    const { page, host } = await screens.openMain(new FakeHost(), { clock: start });
    await page.clock.pauseAt(start + 10_000);
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
    await page.getByRole('button', { name: 'ОТКЛЮЧИТЬ' }).waitFor();
    const connects = () => host.engine.calls.filter((c) => c.cmd.startsWith('connect')).length;

    // The health poll looks every 5 s; the engine stops just before the poll at `after`.
    for (let t = 0; t < after - 5000; t += 5000) await page.clock.runFor(5000);
    host.engine.running = false;
    await page.clock.runFor(5000);
    if (retried) {
      await expect.poll(connects).toBe(2);
      await page.getByRole('button', { name: 'ОТКЛЮЧИТЬ' }).waitFor();
    } else {
      // The server document blocks as the local one does: the block stays with the error, and
      // the user can lift it.
      const alert = page.getByRole('alert');
      await expect.poll(() => alert.locator('span').first().textContent()).toBe('VPN процесс остановился');
      await page.clock.runFor(10_000);
      expect(connects()).toBe(1);
      expect(await page.getByRole('status').textContent()).toBe('Интернет заблокирован');
      expect(await alert.getByRole('button', { name: 'Снять блокировку' }).count()).toBe(1);
    }
  });

  it('says the internet is blocked while a local connection is retried, and lifts the block after a failed retry', async () => {
    const start = Date.now();
    const host = new FakeHost();
    host.engine.failures = ['server config refused'];  // connected through the local document
    const { page } = await screens.openMain(host, { clock: start });
    await page.clock.pauseAt(start + 10_000);
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
    await page.getByRole('button', { name: 'ОТКЛЮЧИТЬ' }).waitFor();
    const status = page.getByRole('status');

    const retries = host.hold((call) => call.cmd.startsWith('connect'));
    host.engine.running = false;
    await page.clock.runFor(5000);
    await expect.poll(() => status.textContent()).toBe('Интернет заблокирован: VPN переподключается');
    expect(await status.getAttribute('data-state')).toBe('blocked');
    expect(await page.getByRole('button', { name: 'ПОДКЛЮЧЕНИЕ...' }).isDisabled()).toBe(true);

    host.engine.failures = ['server config refused', 'sing-box crashed. Log: no route'];
    retries.release();
    const lift = page.getByRole('button', { name: 'Снять блокировку' });
    await lift.waitFor();
    expect(await status.textContent()).toBe('Интернет заблокирован');
    expect(await page.getByRole('alert').locator('span').first().textContent()).toBe('sing-box crashed. Log: no route');
    expect(await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).isEnabled()).toBe(true);

    await lift.click();
    await expect.poll(() => status.textContent()).toBe('Не подключено');
    expect(host.engine.calls.at(-1)?.cmd).toBe('disconnect_vpn');
    await page.clock.runFor(1000);  // the banner's way out
    await expect.poll(() => page.getByRole('alert').count()).toBe(0);
  });
});
