import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { screenSession } from './harness/lifecycle';
import { FakeHost } from './harness/fakeHost';
import { subscriptionEnding, DAY } from '../fakes/fake_service';

const screens = screenSession();

const kept = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem('korven-storage') ?? '{}').state as Record<string, unknown>);

async function openSettings(host = new FakeHost()) {
  const opened = await screens.openMain(host);
  await opened.page.getByRole('button', { name: 'Настройки' }).click();
  await opened.page.getByRole('heading', { name: 'Настройки' }).waitFor();
  return opened;
}

describe('settings screen', () => {
  it('saves a custom link trimmed, ignores a non-vless text, and resets', async () => {
    const { page } = await openSettings();
    const area = page.getByPlaceholder('vless://uuid@server:port?...');
    const link = 'vless://abc@203.0.113.5:443?pbk=K1&sid=ab#My';
    await area.fill(`  ${link}  `);
    await page.getByRole('button', { name: 'Сохранить', exact: true }).click();
    await page.getByRole('button', { name: 'Сохранено' }).waitFor();
    await expect.poll(async () => (await kept(page)).customVlessLink).toBe(link);
    await page.getByRole('button', { name: 'Сбросить' }).waitFor();

    await area.fill('https://example.org/not-a-link');
    await page.getByRole('button', { name: /^Сохран/ }).first().click();
    expect((await kept(page)).customVlessLink).toBe(link);

    await page.getByRole('button', { name: 'Сбросить' }).click();
    await expect.poll(async () => (await kept(page)).customVlessLink).toBe(null);
    expect(await area.inputValue()).toBe('');
    expect(await page.getByRole('button', { name: 'Сбросить' }).count()).toBe(0);
  });

  it('shows "Сохранено" for 2 s and closes the password form 2 s after a change', async () => {
    const start = Date.now();
    const opened = await screens.openMain(new FakeHost(), { clock: start });
    const { page } = opened;
    await page.clock.pauseAt(start + 10_000);
    await page.getByRole('button', { name: 'Настройки' }).click();
    await page.getByPlaceholder('vless://uuid@server:port?...').fill('vless://abc@203.0.113.5:443');
    await page.getByRole('button', { name: 'Сохранить', exact: true }).click();
    await page.getByRole('button', { name: 'Сохранено' }).waitFor();
    await page.clock.runFor(1900);
    expect(await page.getByRole('button', { name: 'Сохранено' }).count()).toBe(1);
    await page.clock.runFor(100);
    await expect.poll(() => page.getByRole('button', { name: 'Сохранено' }).count()).toBe(0);

    await page.getByRole('button', { name: 'Сменить пароль' }).click();
    await page.getByPlaceholder('Текущий пароль').fill('correct-horse');
    await page.getByPlaceholder('Новый пароль (мин. 8 символов)').fill('new-password');
    await page.getByRole('button', { name: 'Сохранить', exact: true }).first().click();
    await page.getByText('Пароль изменён').waitFor();
    expect(await page.getByPlaceholder('Текущий пароль').inputValue()).toBe('');
    await page.clock.runFor(1900);
    expect(await page.getByText('Пароль изменён').count()).toBe(1);
    await page.clock.runFor(100);
    await page.getByRole('button', { name: 'Сменить пароль' }).waitFor();
    expect(await page.getByText('Пароль изменён').count()).toBe(0);
  });

  it('flips automatic connection at once', async () => {
    const { page } = await openSettings();
    const toggle = page.getByRole('switch', { name: 'Автоподключение при запуске' });
    expect(await toggle.getAttribute('aria-checked')).toBe('false');
    await toggle.click();
    await expect.poll(async () => (await kept(page)).autoConnect).toBe(true);
    expect(await toggle.getAttribute('aria-checked')).toBe('true');
  });

  it('keeps the block of the internet while the VPN is down on by default and turns it off at once', async () => {
    const { page } = await openSettings();
    const toggle = page.getByRole('switch', { name: 'Блокировать интернет при обрыве VPN' });
    expect(await toggle.getAttribute('aria-checked')).toBe('true');
    await toggle.click();
    await expect.poll(async () => (await kept(page)).blockOutsideTunnel).toBe(false);
    expect(await toggle.getAttribute('aria-checked')).toBe('false');
  });

  it('checks the password form before sending and closes it after a change', async () => {
    const { page, host } = await openSettings();
    await page.getByRole('button', { name: 'Сменить пароль' }).click();
    const save = page.getByRole('button', { name: 'Сохранить', exact: true }).first();
    await page.getByPlaceholder('Новый пароль (мин. 8 символов)').fill('1234567');
    expect(await save.isDisabled()).toBe(true);
    await page.getByPlaceholder('Текущий пароль').fill('correct-horse');
    await save.click();
    await page.getByText('Новый пароль должен быть не менее 8 символов').waitFor();
    expect(host.service.calls('POST /web/login')).toHaveLength(0);

    await page.getByPlaceholder('Текущий пароль').fill('wrong');
    await page.getByPlaceholder('Новый пароль (мин. 8 символов)').fill('new-password');
    await save.click();
    await page.getByText('Неверный текущий пароль').waitFor();

    await page.getByPlaceholder('Текущий пароль').fill('correct-horse');
    await save.click();
    await page.getByText('Пароль изменён').waitFor();
    expect(host.service.calls('POST /web/change-password')[0]?.body).toEqual({
      current_password: 'correct-horse',
      new_password: 'new-password',
    });
  });

  it('shows the plan, time left and end date, and a trial by its fixed name', async () => {
    const host = new FakeHost();
    host.service.subscription = { ...subscriptionEnding(10 * DAY + 1000, 'trial') };
    const { page } = await openSettings(host);
    await page.getByText('Пробная (3 дня)').waitFor();
    await page.getByText('10 дн.').waitFor();
    const end = new Date(Date.parse(host.service.subscription.expires_at));
    const date = end.toLocaleDateString('ru-RU', { day: '2-digit', month: '2-digit', year: 'numeric' });
    await page.getByText(date).waitFor();
    await page.getByRole('button', { name: 'Продлить подписку' }).click();
    await page.getByRole('heading', { name: 'Тарифы' }).waitFor();
  });

  it.each([
    { plan: 'monthly', shown: 'Месячная', colour: 'rgb(34, 197, 94)' },
    { plan: 'quarterly', shown: 'Квартальная', colour: 'rgb(34, 197, 94)' },
    { plan: 'yearly', shown: 'Годовая', colour: 'rgb(34, 197, 94)' },
    { plan: 'family', shown: 'Нет', colour: 'rgb(34, 197, 94)' },
  ])('names the plan $plan', async ({ plan, shown, colour }) => {
    const host = new FakeHost();
    host.service.subscription = subscriptionEnding(40 * DAY, plan);
    const { page } = await openSettings(host);
    const value = page.getByText('Тариф', { exact: true }).locator('xpath=following-sibling::span');
    await expect.poll(() => value.textContent()).toBe(shown);
    expect(await value.evaluate((el) => getComputedStyle(el).color)).toBe(colour);
  });

  it('shows an expired subscription in red with the buy button', async () => {
    const host = new FakeHost();
    host.service.subscription = { status: 'expired', plan: 'monthly', expires_at: new Date(Date.now() - DAY).toISOString(), days_remaining: 0 };
    const { page } = await openSettings(host);
    const value = page.getByText('Тариф', { exact: true }).locator('xpath=following-sibling::span');
    await expect.poll(() => value.evaluate((el) => getComputedStyle(el).color)).toBe('rgb(239, 68, 68)');
    await page.getByText('Истекла').waitFor();
    await page.getByRole('button', { name: 'Купить подписку' }).waitFor();
  });

  it('wraps a long e-mail inside its column instead of pushing the label away', async () => {
    const host = new FakeHost();
    host.service.email = 'a.very.long.mailbox.name.for.testing@subdomain.example.org';
    const { page } = await openSettings(host);
    const label = page.getByText('Email', { exact: true });
    const value = page.getByText(host.service.email);
    const row = label.locator('..');
    const [labelBox, valueBox, rowBox] = await Promise.all([label.boundingBox(), value.boundingBox(), row.boundingBox()]);
    if (!labelBox || !valueBox || !rowBox) throw new Error('no boxes');
    expect(valueBox.width).toBeLessThanOrEqual(rowBox.width * 0.6 + 0.5);
    expect(valueBox.height).toBeGreaterThan(30);
    expect(labelBox.x).toBeGreaterThanOrEqual(rowBox.x);
    expect(labelBox.x + labelBox.width).toBeLessThanOrEqual(valueBox.x);
  });

  it('links Telegram in the browser and shows the name when the window gets the focus back', async () => {
    const { page, host } = await openSettings();
    await page.getByText('не привязан').waitFor();
    await page.getByRole('button', { name: 'Привязать Telegram' }).click();
    await expect.poll(() => host.opened).toEqual(['https://t.me/korven_authbot?start=link-1']);
    host.service.telegramLinked = true;
    host.service.telegramUsername = 'anna_k';
    await host.focus(page);
    await page.getByText('@anna_k').waitFor();
    expect(await page.getByRole('button', { name: 'Привязать Telegram' }).count()).toBe(0);
  });

  it.each([
    {
      name: 'the app link opens natively',
      proxy: { available: true, tg_link: 'tg://proxy?x', tme_link: 'https://t.me/proxy?x' },
      refuse: [],
      native: ['tg://proxy?x'],
      windowOpened: [],
      error: '',
    },
    {
      name: 'a refused app link falls back to the web link',
      proxy: { available: true, tg_link: 'tg://proxy?x', tme_link: 'https://t.me/proxy?x' },
      refuse: ['tg://proxy?x'],
      native: ['https://t.me/proxy?x'],
      windowOpened: [],
      error: '',
    },
    {
      name: 'both refused fall back to a new browsing window',
      proxy: { available: true, tg_link: 'tg://proxy?x', tme_link: 'https://t.me/proxy?x' },
      refuse: ['tg://proxy?x', 'https://t.me/proxy?x'],
      native: [],
      windowOpened: ['https://t.me/proxy?x'],
      error: '',
    },
    {
      name: 'a refused app link without a web link',
      proxy: { available: true, tg_link: 'tg://proxy?x' },
      refuse: ['tg://proxy?x'],
      native: [],
      windowOpened: [],
      error: 'Не удалось открыть Telegram',
    },
    { name: 'no links', proxy: { available: true, tg_link: '', tme_link: '' }, refuse: [], native: [], windowOpened: [], error: 'Прокси недоступен' },
    {
      name: 'no proxy',
      proxy: { available: false },
      refuse: [],
      native: [],
      windowOpened: [],
      error: 'Прокси недоступен. Нужна активная подписка.',
    },
  ])('Telegram proxy: $name', async ({ proxy, refuse, native, windowOpened, error }) => {
    const host = new FakeHost();
    host.service.on('GET /proxy/telegram', { status: 200, body: proxy });
    refuse.forEach((url) => host.nativeRefuses.add(url));
    const { page, context } = await openSettings(host);
    const popups: string[] = [];
    context.on('page', (p) => popups.push(p.url()));
    await page.getByRole('button', { name: 'Подключить прокси' }).click();
    await page.getByRole('button', { name: 'Подключить прокси' }).waitFor();
    if (error) await expect.poll(() => page.getByRole('alert').textContent()).toBe(error);
    else expect(await page.getByRole('alert').count()).toBe(0);
    expect(host.nativeOpened).toEqual(native);
    await expect.poll(() => popups.length).toBe(windowOpened.length);
  });

  it('opens support with the shell, and a new window when the shell refuses', async () => {
    const { page, host, context } = await openSettings();
    await page.getByRole('button', { name: 'Написать в Telegram' }).click();
    await expect.poll(() => host.opened).toEqual(['https://t.me/korven_support_bot']);
    host.openerRefuses = true;
    // The new window's request is aborted here (loopback only), but it shows where the window went.
    const request = context.waitForEvent('request', (r) => r.url().includes('korven_support_bot'));
    await page.getByRole('button', { name: 'Написать в Telegram' }).click();
    expect((await request).url()).toBe('https://t.me/korven_support_bot');
  });

  it('signs out to the sign-in screen, and a later sign-in lands on the main screen', async () => {
    const { page, host } = await openSettings();
    await page.getByRole('button', { name: 'Выйти из аккаунта' }).click();
    await page.getByPlaceholder('Email').waitFor();
    expect(host.engine.calls.some((c) => c.cmd === 'disconnect_vpn')).toBe(true);
    expect(await page.locator('[data-view]').count()).toBe(1);
    await page.getByPlaceholder('Email').fill('anna@example.org');
    await page.getByPlaceholder('Пароль').fill('correct-horse');
    await page.getByRole('button', { name: 'Войти' }).click();
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).waitFor();
  });
});
