// Pictures of every screen and main state for the README (`npm run screenshots`, see scripts/screenshots.mjs).
import { mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { startSession, openPage, type Session } from './harness/session';
import { FakeHost } from './harness/fakeHost';
import { DAY, HOUR, subscriptionEnding } from '../fakes/fake_service';

const OUT = fileURLToPath(new URL('../../../docs/screenshots/', import.meta.url));

let session: Session;

/** Lets the entrance animations finish, then saves the window. */
async function shot(page: Page, name: string) {
  await page.waitForTimeout(1200);
  await page.screenshot({ path: `${OUT}${name}.png` });
}

async function signedIn(host = new FakeHost()) {
  const opened = await openPage(session, { signedIn: true }, host);
  await opened.page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).waitFor();
  return opened;
}

const SCENES: Record<string, () => Promise<void>> = {
  'sign-in panels': async () => {
    const { page, context } = await openPage(session);
    await page.getByPlaceholder('Email').waitFor();
    await shot(page, 'signin-email');
    await page.getByRole('button', { name: 'Telegram', exact: true }).click();
    await shot(page, 'signin-telegram');
    await page.getByRole('button', { name: 'Регистрация' }).click();
    await shot(page, 'signin-register');
    await context.close();
  },

  'verify panel': async () => {
    const host = new FakeHost();
    host.service.on('POST /client/auth', { status: 403, body: { detail: 'Email не подтверждён' } });
    const { page, context } = await openPage(session, {}, host);
    await page.getByPlaceholder('Email').fill('new@example.org');
    await page.getByPlaceholder('Пароль').fill('whatever1');
    await page.getByRole('button', { name: 'Войти' }).click();
    await page.getByRole('button', { name: 'Отправить письмо повторно' }).waitFor();
    await shot(page, 'signin-verify');
    await context.close();
  },

  'main screen states': async () => {
    const { page, host, context } = await signedIn();
    await shot(page, 'main-disconnected');
    const heldConnects = host.hold((call) => call.cmd.startsWith('connect'));
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
    await page.getByText('Подключение...', { exact: true }).waitFor();
    await shot(page, 'main-connecting');
    heldConnects.release();
    await page.getByText('Защищено', { exact: true }).waitFor();
    await shot(page, 'main-connected');
    await context.close();
  },

  'main screen with an error and an expiring subscription': async () => {
    const host = new FakeHost();
    host.service.subscription = subscriptionEnding(2 * DAY + 5 * HOUR);
    host.engine.failures = [
      'sing-box crashed. Log: FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: operation not permitted',
      'sing-box crashed. Log: FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: permission denied (os error 13) while opening /dev/net/tun',
    ];
    const { page, context } = await signedIn(host);
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
    await page.getByRole('alert').waitFor();
    await shot(page, 'main-error-expiring');
    await context.close();
  },

  'main screen with the internet blocked': async () => {
    const host = new FakeHost();
    host.engine.failures = ['server config refused'];  // connected through the local document, which blocks
    const { page, context } = await signedIn(host);
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
    await page.getByText('Защищено', { exact: true }).waitFor();
    const retries = host.hold((call) => call.cmd.startsWith('connect'));
    host.engine.running = false;  // seen by the next health poll, which retries
    await page.getByText('Интернет заблокирован: VPN переподключается', { exact: true }).waitFor({ timeout: 15_000 });
    await shot(page, 'main-blocked-reconnecting');
    host.engine.failures = ['server config refused', 'sing-box crashed. Log: FATAL[0000] start service: initialize outbound[vless-out]: dial tcp 198.51.100.7:443: connect: network is unreachable'];
    retries.release();
    await page.getByRole('button', { name: 'Снять блокировку' }).waitFor();
    await shot(page, 'main-blocked');
    await context.close();
  },

  'main screen with an expired subscription': async () => {
    const host = new FakeHost();
    host.service.subscription = { status: 'expired', plan: 'trial', expires_at: new Date(Date.now() - DAY).toISOString(), days_remaining: 0 };
    const { page, context } = await signedIn(host);
    await page.getByText('Подписка истекла').waitFor();
    await shot(page, 'main-expired');
    await context.close();
  },

  'settings': async () => {
    const host = new FakeHost();
    host.service.telegramLinked = true;
    host.service.telegramUsername = 'anna_k';
    const { page, context } = await signedIn(host);
    await page.getByRole('button', { name: 'Настройки' }).click();
    await page.getByText('@anna_k').waitFor();
    await shot(page, 'settings');
    await page.getByRole('button', { name: 'Сменить пароль' }).click();
    await page.getByPlaceholder('Текущий пароль').scrollIntoViewIfNeeded();
    await shot(page, 'settings-password');
    await page.getByText('KORVEN v1.2.8').scrollIntoViewIfNeeded();
    await shot(page, 'settings-bottom');
    await context.close();
  },

  'settings options and a link handed over': async () => {
    const host = new FakeHost();
    host.startsAtLogin = true;
    const { page, context } = await signedIn(host);
    await page.getByRole('button', { name: 'Настройки' }).click();
    const loginStart = page.getByRole('switch', { name: 'Запускать при входе в систему' });
    await loginStart.scrollIntoViewIfNeeded();
    await page.locator('[role=switch][aria-checked=true]').nth(0).waitFor();
    await shot(page, 'settings-options');
    // As the host hands over `korven vless://…` from a browser or a second start.
    const offer = (link: string) =>
      page.evaluate((detail) => window.dispatchEvent(new CustomEvent('korven:link', { detail })), JSON.stringify({ link }));
    await offer('vless://7f3c0a52-1d6e-4b8a-9c2f-5e0d4a1b3c7e@nl-2.example.net:443?security=reality&pbk=k&sid=ab#Amsterdam%202');
    await page.getByRole('dialog').waitFor();
    await shot(page, 'link-offer');
    await page.getByRole('button', { name: 'Отмена' }).click();
    await offer('vless://not-a-server');
    await page.getByRole('alert').waitFor();
    await shot(page, 'link-offer-error');
    await context.close();
  },

  'payment stages': async () => {
    const host = new FakeHost();
    host.service.subscription = subscriptionEnding(2 * DAY + 5 * HOUR);
    const { page, context } = await signedIn(host);
    await page.getByRole('button', { name: 'Продлить' }).click();
    await page.getByText('1 490 ₽').or(page.getByText('1490 ₽')).waitFor();
    await shot(page, 'payment-plans');
    await page.getByText('Год', { exact: true }).click();
    await page.getByRole('radio', { name: 'Банковская карта' }).click();
    await shot(page, 'payment-methods');
    await page.getByRole('button', { name: 'Оплатить' }).click();
    await page.getByRole('heading', { name: 'Ожидание оплаты', level: 3 }).waitFor();
    await shot(page, 'payment-pending');
    host.service.paymentStatuses = [{ status: 'completed', retry: false }];
    await host.focus(page);
    await page.getByText('Оплата прошла!').waitFor();
    await page.screenshot({ path: `${OUT}payment-success.png` });
    await context.close();
  },

  'payment failure': async () => {
    const host = new FakeHost();
    const { page, context } = await signedIn(host);
    await page.getByRole('button', { name: 'Настройки' }).click();
    await page.getByRole('button', { name: /подписку/ }).click();
    await page.getByText('Месяц', { exact: true }).click();
    await page.getByRole('radio', { name: 'Криптовалюта' }).click();
    await page.getByRole('button', { name: 'Оплатить' }).click();
    host.service.paymentStatuses = [{ status: 'cancelled', retry: false }];
    await host.focus(page);
    await page.getByText('Платёж отменён.').waitFor();
    await shot(page, 'payment-failed');
    await context.close();
  },
};

/** Takes every scene's pictures into docs/screenshots/; the page must have been built into build/screens-page. */
export async function takeScreenshots(log: (line: string) => void = console.log) {
  await mkdir(OUT, { recursive: true });
  session = await startSession();
  try {
    for (const [name, scene] of Object.entries(SCENES)) {
      log(`screenshots: ${name}`);
      await scene();
    }
  } finally {
    await session.close();
  }
  log(`screenshots: written to ${OUT}`);
}
