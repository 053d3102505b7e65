import { describe, expect, it } from 'vitest';
import { makeStore } from './fake_host';

const plans = [
  { id: 'monthly', name: 'Месяц', price: 199, duration_days: 30, device_limit: 3, is_current: false },
  { id: 'yearly', name: 'Год', price: 1490, duration_days: 365, device_limit: 5, is_current: true },
];

describe('plans and payments', () => {
  it('stores plans and keeps them when a later request fails', async () => {
    const { host, store } = makeStore({ state: { token: 'T' } });
    host.reply('GET', '/payment/plans', { status: 200, body: plans }, { status: 500, body: 'Internal Server Error' });
    await store.getState().fetchPlans();
    expect(store.getState().plans).toEqual(plans);
    await store.getState().fetchPlans();
    expect(store.getState().plans).toEqual(plans);
  });

  it('keeps the methods of an earlier plan until a new list arrives', async () => {
    const { host, store } = makeStore();
    const methods = [{ id: 1, type: 'card', description: 'Карта' }];
    host.reply('GET', '/payment/payment-methods?plan_id=monthly', { status: 200, body: { methods } });
    host.reply('GET', '/payment/payment-methods?plan_id=yearly', { reject: 'offline' });
    await store.getState().fetchPaymentMethods('monthly');
    await store.getState().fetchPaymentMethods('yearly');
    expect(store.getState().paymentMethods).toEqual(methods);
  });

  it.each([
    ['an ok reply', { status: 200, body: { pay_link: 'https://pay.test/1', payment_id: 'p1' } }, { success: true, payLink: 'https://pay.test/1', paymentId: 'p1' }],
    ['an ok reply without pay_link', { status: 200, body: { payment_id: 5 } }, { success: true, paymentId: 5 }],
    ['a refusal with detail', { status: 400, body: { detail: 'Тариф недоступен' } }, { success: false, error: 'Тариф недоступен' }],
    ['a refusal without detail', { status: 502, body: 'Bad Gateway' }, { success: false, error: 'Ошибка создания платежа' }],
    ['a failed request', { reject: 'offline' }, { success: false, error: 'Ошибка сети' }],
  ])('createPayment with %s', async (_name, reply, result) => {
    const { host, store } = makeStore({ state: { token: 'T' } });
    host.reply('POST', '/payment/create', reply);
    expect(await store.getState().createPayment('monthly', 'card')).toEqual(result);
  });

  it('checkPaymentStatus gives the reply, or nothing on refusal and failure', async () => {
    const { host, store } = makeStore({ state: { token: 'T' } });
    host.reply('GET', '/payment/status/p1', { status: 200, body: { status: 'completed', retry: false } });
    host.reply('GET', '/payment/status/p2', { status: 404, body: {} });
    host.reply('GET', '/payment/status/p3', { reject: 'offline' });
    expect(await store.getState().checkPaymentStatus('p1')).toEqual({ status: 'completed', retry: false });
    expect(await store.getState().checkPaymentStatus('p2')).toBeNull();
    expect(await store.getState().checkPaymentStatus('p3')).toBeNull();
  });
});

describe('Telegram', () => {
  it('checkTelegramLinked sends nothing while signed out', async () => {
    const { host, store } = makeStore();
    expect(await store.getState().checkTelegramLinked()).toBeNull();
    expect(await store.getState().generateTelegramLink()).toBeNull();
    expect(host.calls).toEqual([]);
  });

  it('checkTelegramLinked stores the link state, and keeps it on failure', async () => {
    const { host, store } = makeStore({ state: { token: 'T', telegramLinked: true, telegramUsername: 'ann' } });
    host.reply('GET', '/telegram/check-linked', { status: 200, body: { linked: false, telegram_username: null } }, { reject: 'offline' });
    expect(await store.getState().checkTelegramLinked()).toEqual({ linked: false, telegram_username: null });
    expect(store.getState()).toMatchObject({ telegramLinked: false, telegramUsername: null });
    store.setState({ telegramLinked: true, telegramUsername: 'ann' });
    expect(await store.getState().checkTelegramLinked()).toBeNull();
    expect(store.getState()).toMatchObject({ telegramLinked: true, telegramUsername: 'ann' });
  });

  it('generateTelegramLink gives the deep link or nothing', async () => {
    const { host, store } = makeStore({ state: { token: 'T' } });
    host.reply('POST', '/telegram/generate-link-token', { status: 200, body: { deep_link: 'https://t.me/bot?start=x' } }, { status: 200, body: {} });
    expect(await store.getState().generateTelegramLink()).toBe('https://t.me/bot?start=x');
    expect(await store.getState().generateTelegramLink()).toBeNull();
  });

  it('fetchTelegramProxy gives the reply or nothing', async () => {
    const { host, store } = makeStore({ state: { token: 'T' } });
    const info = { available: true, tg_link: 'tg://proxy?server=p', tme_link: 'https://t.me/proxy?server=p' };
    host.reply('GET', '/proxy/telegram', { status: 200, body: info }, { status: 403, body: { detail: 'no subscription' } });
    expect(await store.getState().fetchTelegramProxy()).toEqual(info);
    expect(await store.getState().fetchTelegramProxy()).toBeNull();
  });
});
