import { describe, expect, it, vi } from 'vitest';
import { apiGetUrl, apiResult, replyText } from '../../model/api';
import type { ClientStore } from '../../model/store';
import { settings } from '../../model/settings';
import { DOCUMENT_URL, SUBSCRIPTION_URL, apiUrl, makeStore } from './fake_host';

const JSON_TYPE = { 'Content-Type': 'application/json' };
const WITH_KEY = { ...JSON_TYPE, 'X-API-Key': settings.apiKey };
const BEARER = { ...JSON_TYPE, Authorization: 'Bearer T0K' };

interface EndpointCase {
  name: string;
  call: (store: ClientStore) => Promise<unknown>;
  method: string;
  url: string;
  headers: Record<string, string> | null;
  body: string | null;
}

const cases: EndpointCase[] = [
  { name: 'login', call: (s) => s.login('a@b.c', 'pw'), method: 'POST', url: apiUrl('/client/auth'), headers: JSON_TYPE, body: '{"email":"a@b.c","password":"pw"}' },
  { name: 'loginTelegram', call: (s) => s.loginTelegram('ann', '123456'), method: 'POST', url: apiUrl('/client/auth'), headers: JSON_TYPE, body: '{"telegram_username":"ann","auth_code":"123456"}' },
  { name: 'register with a name', call: (s) => s.register('a@b.c', 'pw', 'Ann'), method: 'POST', url: apiUrl('/web/register'), headers: WITH_KEY, body: '{"email":"a@b.c","password":"pw","name":"Ann"}' },
  { name: 'register without a name', call: (s) => s.register('a@b.c', 'pw'), method: 'POST', url: apiUrl('/web/register'), headers: WITH_KEY, body: '{"email":"a@b.c","password":"pw"}' },
  { name: 'register with an empty name', call: (s) => s.register('a@b.c', 'pw', ''), method: 'POST', url: apiUrl('/web/register'), headers: WITH_KEY, body: '{"email":"a@b.c","password":"pw"}' },
  { name: 'resendVerification', call: (s) => s.resendVerification('a@b.c'), method: 'POST', url: apiUrl('/web/resend-verification'), headers: WITH_KEY, body: '{"email":"a@b.c"}' },
  { name: 'forgotPassword', call: (s) => s.forgotPassword('a@b.c'), method: 'POST', url: apiUrl('/web/forgot-password'), headers: WITH_KEY, body: '{"email":"a@b.c"}' },
  { name: 'changePassword step 1', call: (s) => s.changePassword('old', 'new'), method: 'POST', url: apiUrl('/web/login'), headers: WITH_KEY, body: '{"email":"ann@example.test","password":"old"}' },
  { name: 'fetchBestConfig', call: (s) => s.fetchBestConfig(), method: 'GET', url: apiUrl('/client/best-config'), headers: BEARER, body: null },
  { name: 'fetchStatus', call: (s) => s.fetchStatus(), method: 'GET', url: apiUrl('/client/status'), headers: BEARER, body: null },
  { name: 'fetchPlans', call: (s) => s.fetchPlans(), method: 'GET', url: apiUrl('/payment/plans'), headers: BEARER, body: null },
  { name: 'fetchPaymentMethods (no token even when signed in)', call: (s) => s.fetchPaymentMethods('yearly'), method: 'GET', url: apiUrl('/payment/payment-methods?plan_id=yearly'), headers: JSON_TYPE, body: null },
  { name: 'createPayment', call: (s) => s.createPayment('monthly', 7), method: 'POST', url: apiUrl('/payment/create'), headers: BEARER, body: '{"plan_id":"monthly","paysystem_id":7,"source":"win_app"}' },
  { name: 'checkPaymentStatus (id unencoded)', call: (s) => s.checkPaymentStatus('p 1/x'), method: 'GET', url: apiUrl('/payment/status/p 1/x'), headers: BEARER, body: null },
  { name: 'fetchTelegramProxy', call: (s) => s.fetchTelegramProxy(), method: 'GET', url: apiUrl('/proxy/telegram'), headers: BEARER, body: null },
  { name: 'checkTelegramLinked', call: (s) => s.checkTelegramLinked(), method: 'GET', url: apiUrl('/telegram/check-linked'), headers: BEARER, body: null },
  { name: 'generateTelegramLink (no body, content type all the same)', call: (s) => s.generateTelegramLink(), method: 'POST', url: apiUrl('/telegram/generate-link-token'), headers: BEARER, body: null },
  { name: 'fetchSubscriptionInfo (plain GET of the document)', call: (s) => s.fetchSubscriptionInfo(), method: 'GET', url: DOCUMENT_URL, headers: null, body: null },
];

describe('service endpoints', () => {
  it.each(cases)('$name sends $method $url', async ({ call, method, url, headers, body }) => {
    const { host, store } = makeStore({
      state: { token: 'T0K', user: { id: 1, email: 'ann@example.test', name: null }, subscriptionUrl: SUBSCRIPTION_URL },
    });
    host.reply(method, url, { status: 500, body: 'Internal Server Error' });
    await call(store.getState());
    expect(host.fetches[0]).toEqual({ method, url, headers, body });
    // Header lines go out in a fixed order: content type, API key, authorization.
    if (headers) expect(Object.keys(host.fetches[0]!.headers!)).toEqual(Object.keys(headers));
  });

  it('logout sends the stored token and the API key without a body', async () => {
    const { host, store } = makeStore({ state: { token: 'T0K' } });
    host.reply('POST', '/web/logout', { status: 204 });
    await store.getState().logout();
    expect(host.fetches).toEqual([{ method: 'POST', url: apiUrl('/web/logout'), headers: { ...WITH_KEY, Authorization: 'Bearer T0K' }, body: null }]);
  });

  it('sends no Authorization line for a missing token', async () => {
    const { host, store } = makeStore({ state: { token: null } });
    host.reply('GET', '/payment/plans', { status: 401, body: { detail: 'no' } });
    host.reply('POST', '/payment/create', { status: 401, body: { detail: 'no' } });
    await store.getState().fetchPlans();
    await store.getState().createPayment('monthly', 'card');
    for (const request of host.fetches) {
      expect(request.headers).toEqual(JSON_TYPE);
      expect(JSON.stringify(request)).not.toContain('null"');
    }
  });

  it('builds the result from any reply body', () => {
    expect(apiResult({ status: 500, body: 'Internal Server Error' })).toEqual({ ok: false, status: 500, data: 'Internal Server Error' });
    expect(apiResult({ status: 204, body: '' })).toEqual({ ok: true, status: 204, data: '' });
    expect(apiResult({ status: 200, body: '[1,2]' })).toEqual({ ok: true, status: 200, data: [1, 2] });
    expect(apiResult({ status: 199, body: '{}' }).ok).toBe(false);
    expect(apiResult({ status: 299, body: '{}' }).ok).toBe(true);
    expect(apiResult({ status: 300, body: '{}' }).ok).toBe(false);
  });

  it('fails the request when the host answers with no HTTP exchange', async () => {
    const { host, store } = makeStore();
    host.invoke = (async () => ({ status: '200', body: '{}' })) as typeof host.invoke;
    expect(await store.getState().login('a@b.c', 'pw')).toEqual({ success: false, error: 'Некорректный ответ сервера' });
    expect(vi.mocked(console.warn)).toHaveBeenCalledWith('[Config]', 'fetch_api answer "status" is not a number');
  });

  it('lets a rejected command through to the caller', async () => {
    const { host } = makeStore();
    host.reply('GET', 'https://x.test/info', { reject: 'error sending request' });
    await expect(apiGetUrl(host, 'https://x.test/info')).rejects.toBe('error sending request');
  });
});

describe('reply texts', () => {
  it.each([
    ['a text', { detail: 'Email already registered' }, 'Email already registered'],
    ['a list of field errors', { detail: [{ loc: ['body', 'email'], msg: 'value is not a valid email address' }, { msg: 'field required' }] }, 'value is not a valid email address; field required'],
    ['an object with a message', { detail: { message: 'Слишком много попыток' } }, 'Слишком много попыток'],
    ['another object', { detail: { code: 7 } }, '{"code":7}'],
    ['a number', { detail: 42 }, '42'],
    ['absent', { message: 'x' }, ''],
    ['data that is text', 'Bad Gateway', ''],
    ['null data', null, ''],
  ])('detail as %s', (_name, data, text) => {
    expect(replyText(data, 'detail')).toBe(text);
  });

  it('never shows [object Object] for a structured detail', async () => {
    const { host, store } = makeStore();
    host.reply('POST', '/web/register', { status: 422, body: { detail: [{ loc: ['body', 'password'], msg: 'ensure this value has at least 8 characters' }] } });
    expect(await store.getState().register('a@b.c', 'pw')).toEqual({ success: false, error: 'ensure this value has at least 8 characters' });
  });
});
