import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { screenSession } from './harness/lifecycle';
import { FakeHost } from './harness/fakeHost';
import { DAY, HOUR, subscriptionEnding } from '../fakes/fake_service';

const screens = screenSession();

async function openPayment(host = new FakeHost(), clock = false) {
  const start = Date.now();
  const opened = await screens.openMain(host, clock ? { clock: start } : {});
  if (clock) await opened.page.clock.pauseAt(start + 60_000);
  await opened.page.getByRole('button', { name: 'Настройки' }).click();
  await opened.page.getByRole('button', { name: /подписку$/ }).click();
  await opened.page.getByRole('heading', { name: 'Тарифы' }).waitFor();
  return opened;
}

async function payYearlyByCard(page: Page) {
  await page.getByText('Год', { exact: true }).click();
  await page.getByRole('heading', { name: 'Оплата' }).waitFor();
  await page.getByRole('radio', { name: 'Банковская карта' }).click();
  await page.getByRole('button', { name: 'Оплатить' }).click();
  await page.getByRole('heading', { name: 'Ожидание оплаты', level: 3 }).waitFor();
}

/** Moves the page clock in small steps so that every timer and its answer run in turn. */
async function advance(page: Page, ms: number, step = 1000) {
  for (let done = 0; done < ms; done += step) await page.clock.runFor(Math.min(step, ms - done));
}

const statusChecks = (host: FakeHost) => host.service.calls('GET /payment/status/55').length;

describe('plans and payment screen', () => {
  it('lists plans with their texts and takes a plan and a method to the payment page', async () => {
    const host = new FakeHost();
    host.service.subscription = subscriptionEnding(2 * DAY + 3 * HOUR);
    const { page } = await openPayment(host);
    await page.getByText('Месячный (2 дн.)').waitFor();
    for (const text of ['199 ₽', '1 месяц', '180 дней', '1 год', 'Выгодно', '5 устройств']) {
      await page.getByText(text, { exact: true }).first().waitFor();
    }
    await page.getByText('Год', { exact: true }).click();
    const pay = page.getByRole('button', { name: 'Оплатить' });
    expect(await pay.isDisabled()).toBe(true);
    expect(host.service.calls('GET /payment/payment-methods').map((r) => r.path)).toEqual(['/payment/payment-methods?plan_id=yearly']);
    await page.getByRole('radio', { name: 'Криптовалюта' }).click();
    expect(await page.getByRole('radio', { name: 'Криптовалюта' }).getAttribute('aria-checked')).toBe('true');
    await pay.click();
    await page.getByText('Страница оплаты открыта в браузере. Автоматически проверяем статус...').waitFor();
    expect(host.service.calls('POST /payment/create')[0]?.body).toEqual({ plan_id: 'yearly', paysystem_id: 12, source: 'win_app' });
    expect(host.opened).toEqual(['https://pay.korven.test/p/55']);
    // Back on the wait returns to the methods, back there to the plans.
    await page.getByRole('button', { name: 'Назад' }).click();
    await page.getByRole('heading', { name: 'Оплата' }).waitFor();
    await page.getByRole('button', { name: 'Назад' }).click();
    await page.getByRole('heading', { name: 'Тарифы' }).waitFor();
  });

  it.each([
    { name: 'a record without a link', reply: { status: 200, body: { payment_id: 5 } }, text: 'Ошибка создания платежа' },
    { name: 'a refusal with a detail', reply: { status: 400, body: { detail: 'План недоступен' } }, text: 'План недоступен' },
  ])('stays on the methods with $name', async ({ reply, text }) => {
    const host = new FakeHost();
    host.service.on('POST /payment/create', reply);
    const { page } = await openPayment(host);
    await page.getByText('Месяц', { exact: true }).click();
    await page.getByRole('radio', { name: 'Банковская карта' }).click();
    await page.getByRole('button', { name: 'Оплатить' }).click();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe(text);
    expect(host.opened).toEqual([]);
    expect(await page.getByRole('heading', { name: 'Оплата' }).count()).toBe(1);
  });

  it('polls after 3 s and every 3 s, keeps going on retry, and returns to main 2 s after success', async () => {
    const host = new FakeHost();
    host.service.subscription = subscriptionEnding(2 * DAY + 3 * HOUR);
    const { page } = await openPayment(host, true);
    await payYearlyByCard(page);
    host.service.paymentStatuses = [
      { status: 'pending', retry: true },
      { status: 'failed', retry: true },
      { status: 'completed', retry: false },
    ];
    await page.clock.runFor(2900);
    expect(statusChecks(host)).toBe(0);
    await page.clock.runFor(100);
    await expect.poll(() => statusChecks(host)).toBe(1);
    await page.clock.runFor(3000);
    await expect.poll(() => statusChecks(host)).toBe(2);
    expect(await page.getByText('Оплата прошла!').count()).toBe(0);

    const infoBefore = host.service.calls('GET /s/tok-1/info').length;
    host.service.subscription = subscriptionEnding(367 * DAY, 'yearly');
    await page.clock.runFor(3000);
    await page.getByText('Оплата прошла!').waitFor();
    expect(host.service.calls('GET /s/tok-1/info').length).toBe(infoBefore + 1);
    await page.clock.runFor(6000);
    expect(statusChecks(host)).toBe(3);
    await advance(page, 2000, 500);
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).waitFor();
    await page.getByText('367 дн.').waitFor();
    expect(await page.getByText(/^Подписка ист/).count()).toBe(0);
  });

  it('gives up after the 61st check and tries again from the methods', async () => {
    const { page, host } = await openPayment(new FakeHost(), true);
    await payYearlyByCard(page);
    await advance(page, 3000 + 59 * 3000, 3000);
    await expect.poll(() => statusChecks(host)).toBe(60);
    expect(await page.getByText('Превышено время ожидания оплаты').count()).toBe(0);
    await page.clock.runFor(3000);
    await page.getByText('Превышено время ожидания оплаты').waitFor();
    expect(statusChecks(host)).toBe(60);

    await page.getByRole('button', { name: 'Попробовать снова' }).click();
    await page.getByRole('heading', { name: 'Оплата' }).waitFor();
    expect(await page.getByRole('radio', { name: 'Банковская карта' }).getAttribute('aria-checked')).toBe('true');
    // A fresh wait counts from zero again.
    await page.getByRole('button', { name: 'Оплатить' }).click();
    await page.getByRole('heading', { name: 'Ожидание оплаты', level: 3 }).waitFor();
    await advance(page, 6000, 3000);
    await expect.poll(() => statusChecks(host)).toBe(62);
    expect(await page.getByText('Превышено время ожидания оплаты').count()).toBe(0);
  });

  it.each([
    { status: 'failed', text: 'Платёж не прошёл. Попробуйте ещё раз.' },
    { status: 'cancelled', text: 'Платёж отменён.' },
    { status: 'unknown', text: 'Платёж не найден.' },
  ])('checks at once when the window gets the focus back: $status', async ({ status, text }) => {
    const host = new FakeHost();
    host.service.paymentStatuses = [{ status, retry: false }];
    const { page } = await openPayment(host);
    await payYearlyByCard(page);
    await host.focus(page);
    await page.getByText(text).waitFor();
    expect(statusChecks(host)).toBe(1);
    await page.getByRole('button', { name: 'Вернуться' }).click();
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).waitFor();
  });

  it('shows the loading line while no plans arrive', async () => {
    const host = new FakeHost();
    host.service.on('GET /payment/plans', { status: 500, body: 'oops' });
    const { page } = await openPayment(host);
    await page.getByText('Загрузка тарифов...').waitFor();
  });
});
