import { describe, expect, it, vi } from 'vitest';
import type { ClientStore } from '../../model/store';
import { DOCUMENT_URL, SUBSCRIPTION_URL, activeSubscription, makeStore, serverVpn, subscriptionDocument } from './fake_host';

interface WrongKind {
  name: string;
  method: string;
  path: string;
  body: unknown;
  run: (store: ClientStore) => Promise<unknown>;
  gives: unknown;
  /** What the console says about it. */
  says?: string;
}

const plan = { id: 'monthly', name: 'Месяц', price: 199, duration_days: 30, device_limit: 3, is_current: false };

const cases: WrongKind[] = [
  {
    name: 'a sign-in whose user id is a text',
    method: 'POST',
    path: '/client/auth',
    body: { token: 'T', user: { id: '3', email: 'ann@example.test', name: null } },
    run: (s) => s.login('ann@example.test', 'pw'),
    gives: { success: false, error: 'Некорректный ответ сервера' },
    says: 'Sign-in reply "user" "id" is not a number',
  },
  {
    name: 'a document whose server port is a text',
    method: 'GET',
    path: DOCUMENT_URL,
    body: subscriptionDocument({ vpn: { ...serverVpn, port: '443' } }),
    run: (s) => s.fetchSubscriptionInfo(),
    gives: null,
    says: 'server record "port" is not a port',
  },
  {
    name: 'a document whose days left are a text',
    method: 'GET',
    path: DOCUMENT_URL,
    body: subscriptionDocument({ subscription: { ...activeSubscription, days_remaining: '31' } }),
    run: (s) => s.fetchSubscriptionInfo(),
    gives: null,
    says: 'subscription document "subscription" "days_remaining" is not a number',
  },
  {
    name: 'a document whose configuration is a text',
    method: 'GET',
    path: DOCUMENT_URL,
    body: subscriptionDocument({ singbox_config: '{"outbounds":[]}' }),
    run: (s) => s.fetchSubscriptionInfo(),
    gives: null,
  },
  {
    name: 'a best config without a server address',
    method: 'GET',
    path: '/client/best-config',
    body: { success: true, config: { ...serverVpn, server: undefined } },
    run: (s) => s.fetchBestConfig(),
    gives: false,
    says: 'best-config reply "config" lacks "server"',
  },
  {
    name: 'a status whose plan is an object',
    method: 'GET',
    path: '/client/status',
    body: { ...activeSubscription, plan: { id: 'monthly' } },
    run: (s) => s.fetchStatus(),
    gives: null,
  },
  {
    name: 'plans with a price as text',
    method: 'GET',
    path: '/payment/plans',
    body: [plan, { ...plan, id: 'yearly', price: '1490' }],
    run: (s) => s.fetchPlans(),
    gives: undefined,
    says: 'reply to /payment/plans entry 1 "price" is not a number',
  },
  {
    name: 'methods without a description',
    method: 'GET',
    path: '/payment/payment-methods?plan_id=monthly',
    body: { methods: [{ id: 1, type: 'card' }] },
    run: (s) => s.fetchPaymentMethods('monthly'),
    gives: undefined,
  },
  {
    name: 'a payment whose link is a number',
    method: 'POST',
    path: '/payment/create',
    body: { pay_link: 5, payment_id: 1 },
    run: (s) => s.createPayment('monthly', 1),
    gives: { success: false, error: 'Некорректный ответ сервера' },
  },
  {
    name: 'a payment status whose retry is a text',
    method: 'GET',
    path: '/payment/status/1',
    body: { status: 'pending', retry: 'yes' },
    run: (s) => s.checkPaymentStatus(1),
    gives: null,
  },
  {
    name: 'a proxy whose availability is a text',
    method: 'GET',
    path: '/proxy/telegram',
    body: { available: 'true', tg_link: 'tg://proxy' },
    run: (s) => s.fetchTelegramProxy(),
    gives: null,
  },
  {
    name: 'a link state whose user name is a number',
    method: 'GET',
    path: '/telegram/check-linked',
    body: { linked: true, telegram_username: 42 },
    run: (s) => s.checkTelegramLinked(),
    gives: null,
  },
  {
    name: 'a deep link that is empty',
    method: 'POST',
    path: '/telegram/generate-link-token',
    body: { deep_link: '' },
    run: (s) => s.generateTelegramLink(),
    gives: null,
  },
];

describe('a service reply with members of the wrong kind', () => {
  it.each(cases)('$name is a failure that changes nothing', async ({ method, path, body, run, gives, says }) => {
    const { host, store } = makeStore({
      state: { token: 'T', subscriptionUrl: SUBSCRIPTION_URL, telegramLinked: false, updateIntervalSeconds: 900 },
    });
    host.reply(method, path, { status: 200, body });
    const before = store.getState();
    expect(await run(before)).toEqual(gives);
    expect(store.getState()).toBe(before);
    if (says) expect(vi.mocked(console.warn).mock.calls.flat().join(' ')).toContain(says);
  });

  it('passes the status and proxy replies through whole, members the client does not read included', async () => {
    const { host, store } = makeStore({ state: { token: 'T' } });
    const status = { status: 'pending', retry: true, amount: 199 };
    const proxy = { available: true, tme_link: 'https://t.me/proxy?server=p', region: 'eu' };
    host.reply('GET', '/payment/status/1', { status: 200, body: status });
    host.reply('GET', '/proxy/telegram', { status: 200, body: proxy });
    expect(await store.getState().checkPaymentStatus(1)).toEqual(status);
    expect(await store.getState().fetchTelegramProxy()).toEqual(proxy);
  });
});
