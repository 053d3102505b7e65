import { describe, expect, it, vi } from 'vitest';
import { KEPT_RECORD_NAME } from '../../model/persist';
import { DOCUMENT_URL, SUBSCRIPTION_URL, activeSubscription, makeStore, serverVpn, subscriptionDocument } from './fake_host';

const signedInUser = { id: 3, email: 'ann@example.test', name: 'Ann' };

describe('login', () => {
  it('signs in and fetches the subscription document even when it is unreachable', async () => {
    const { host, store } = makeStore();
    host.reply('POST', '/client/auth', { status: 200, body: { token: 'T', user: signedInUser, subscription_url: SUBSCRIPTION_URL } });
    host.reply('GET', DOCUMENT_URL, { reject: 'error sending request' });
    expect(await store.getState().login('ann@example.test', 'pw')).toEqual({ success: true });
    expect(store.getState()).toMatchObject({ isAuthenticated: true, token: 'T', user: signedInUser, subscriptionUrl: SUBSCRIPTION_URL });
  });

  it.each([
    ['the service detail', { status: 401, body: { detail: 'Неверный email или пароль' } }, 'Неверный email или пароль'],
    ['the default text without detail', { status: 500, body: 'Internal Server Error' }, 'Ошибка авторизации'],
    ['the network text for a rejected command', { reject: 'error sending request for url' }, 'Ошибка сети'],
    ['a readable text for a reply without the members read', { status: 200, body: { user: signedInUser } }, 'Некорректный ответ сервера'],
  ])('reports %s', async (_name, reply, error) => {
    const { host, store, storage } = makeStore();
    host.reply('POST', '/client/auth', reply);
    expect(await store.getState().loginTelegram('ann', '123456')).toEqual({ success: false, error });
    expect(store.getState().isAuthenticated).toBe(false);
    expect(storage.getItem(KEPT_RECORD_NAME)).toBeNull();
  });
});

describe('web account actions', () => {
  it.each([
    ['register ok with message', 'register', { status: 200, body: { message: 'Готово' } }, { success: true, message: 'Готово' }],
    ['register ok without message', 'register', { status: 201, body: {} }, { success: true, message: 'Проверьте email для подтверждения' }],
    ['register refused', 'register', { status: 400, body: 'bad' }, { success: false, error: 'Ошибка регистрации' }],
    ['resend ok', 'resendVerification', { status: 200, body: '' }, { success: true, message: 'Письмо отправлено' }],
    ['resend refused with detail', 'resendVerification', { status: 429, body: { detail: 'Подождите' } }, { success: false, error: 'Подождите' }],
    ['forgot ok', 'forgotPassword', { status: 200, body: {} }, { success: true, message: 'Проверьте почту' }],
    ['forgot refused', 'forgotPassword', { status: 404, body: {} }, { success: false, error: 'Ошибка' }],
    ['forgot offline', 'forgotPassword', { reject: 'dns error' }, { success: false, error: 'Ошибка сети' }],
  ] as const)('%s', async (_name, action, reply, result) => {
    const { host, store } = makeStore();
    const path = { register: '/web/register', resendVerification: '/web/resend-verification', forgotPassword: '/web/forgot-password' }[action];
    host.reply('POST', path, reply);
    const state = store.getState();
    const outcome = action === 'register' ? await state.register('a@b.c', 'pw') : await state[action]('a@b.c');
    expect(outcome).toEqual(result);
    expect(state.isAuthenticated).toBe(false);
  });
});

describe('changePassword', () => {
  const withUser = () => makeStore({ state: { token: 'STORED', user: signedInUser } });

  it.each([
    ['403 with Password in detail', { status: 403, body: { detail: 'Wrong PASSWORD' } }, 'Неверный текущий пароль'],
    ['403 with пароль in detail', { status: 403, body: { detail: 'Неверный Пароль' } }, 'Неверный текущий пароль'],
    ['401 without detail', { status: 401, body: '' }, 'Неверный текущий пароль'],
    ['400 with another detail', { status: 400, body: { detail: 'Account locked' } }, 'Account locked'],
    ['400 without detail', { status: 400, body: {} }, 'Ошибка авторизации'],
    ['ok without token', { status: 200, body: { user: signedInUser } }, 'Не удалось получить токен авторизации'],
    ['a rejected command', { reject: 'timeout' }, 'Ошибка сети'],
  ])('step 1 %s', async (_name, reply, error) => {
    const { host, store } = withUser();
    host.reply('POST', '/web/login', reply);
    expect(await store.getState().changePassword('old', 'new')).toEqual({ success: false, error });
    expect(host.fetches).toHaveLength(1);
  });

  it('refuses without a signed-in e-mail and sends nothing', async () => {
    const { host, store } = makeStore({ state: { token: 'T', user: { id: 1, email: '', name: null } } });
    expect(await store.getState().changePassword('old', 'new')).toEqual({ success: false, error: 'Не авторизован' });
    expect(host.calls).toEqual([]);
  });

  it('uses the step-1 token for step 2 only and never stores it', async () => {
    const { host, store, storage } = withUser();
    host.reply('POST', '/web/login', { status: 200, body: { token: 'SHORT-LIVED' } });
    host.reply('POST', '/web/change-password', { status: 200, body: {} });
    expect(await store.getState().changePassword('old', 'new')).toEqual({ success: true, message: 'Пароль изменён' });
    const step2 = host.fetches[1]!;
    expect(step2.headers?.Authorization).toBe('Bearer SHORT-LIVED');
    expect(step2.body).toBe('{"current_password":"old","new_password":"new"}');
    expect(store.getState().token).toBe('STORED');
    expect(storage.record ?? '').not.toContain('SHORT-LIVED');
  });

  it.each([
    [{ status: 400, body: { detail: 'Too short' } }, { success: false, error: 'Too short' }],
    [{ status: 500, body: '' }, { success: false, error: 'Ошибка смены пароля' }],
    [{ status: 200, body: { message: 'Ок' } }, { success: true, message: 'Ок' }],
  ])('step 2 reply %j', async (reply, result) => {
    const { host, store } = withUser();
    host.reply('POST', '/web/login', { status: 200, body: { token: 'S' } });
    host.reply('POST', '/web/change-password', reply);
    expect(await store.getState().changePassword('old', 'new')).toEqual(result);
  });
});

describe('checkAuth', () => {
  const stored = (extra: Record<string, unknown> = {}) =>
    JSON.stringify({ state: { token: 'T', user: signedInUser, subscriptionUrl: SUBSCRIPTION_URL, ...extra }, version: 0 });

  it('does nothing on a first start', async () => {
    const { host, store } = makeStore();
    await store.getState().checkAuth();
    expect(host.calls).toEqual([]);
    expect(store.getState().isAuthenticated).toBe(false);
  });

  it('signs in when the subscription document arrives', async () => {
    const { host, store } = makeStore({ record: stored() });
    host.reply('GET', DOCUMENT_URL, { status: 200, body: subscriptionDocument() });
    await store.getState().checkAuth();
    expect(store.getState()).toMatchObject({ isAuthenticated: true, updateIntervalSeconds: 600, serverName: 'Germany' });
  });

  it('signs in offline with a cached configuration, keeping the stored sign-in', async () => {
    const record = stored({ cachedSingboxConfig: '{"a":1}', lastConfigHash: 'x' });
    const { host, store, storage } = makeStore({ record });
    host.reply('GET', DOCUMENT_URL, { reject: 'error sending request' });
    await store.getState().checkAuth();
    expect(store.getState()).toMatchObject({ isAuthenticated: true, token: 'T', cachedSingboxConfig: '{"a":1}' });
    expect(storage.parsedRecord.state).toMatchObject({ token: 'T', subscriptionUrl: SUBSCRIPTION_URL });
  });

  it('stays signed out offline without a cached configuration, record unchanged', async () => {
    const record = stored();
    const { host, store, storage } = makeStore({ record });
    host.reply('GET', DOCUMENT_URL, { reject: 'error sending request' });
    await store.getState().checkAuth();
    expect(store.getState().isAuthenticated).toBe(false);
    expect(storage.record).toBe(record);
    expect(host.commands('fetch_api')).toHaveLength(1);
  });

  it('signs out when the document is refused and /client/status refuses the token', async () => {
    const { host, store, storage } = makeStore({ record: stored({ autoConnect: true }) });
    host.reply('GET', DOCUMENT_URL, { status: 404, body: { detail: 'Not Found' } });
    host.reply('GET', '/client/status', { status: 401, body: { detail: 'Invalid token' } });
    host.reply('POST', '/web/logout', { status: 401 });
    await store.getState().checkAuth();
    expect(host.commands().map((c) => (c.cmd === 'fetch_api' ? (c.args as { url: string }).url.replace(/^.*\/api\/v1/, '') : c.cmd))).toEqual([
      DOCUMENT_URL,
      '/client/status',
      'disconnect_vpn',
      '/web/logout',
    ]);
    expect(storage.parsedRecord.state).toMatchObject({ token: null, user: null, subscriptionUrl: null, autoConnect: true });
  });

  it('accepts the token when the document is refused but the status answers, then fetches the best config', async () => {
    const { host, store } = makeStore({ record: stored() });
    host.reply('GET', DOCUMENT_URL, { status: 500, body: 'oops' });
    host.reply('GET', '/client/status', { status: 200, body: { ...activeSubscription, extra: 'dropped' } });
    host.reply('GET', '/client/best-config', { status: 200, body: { success: true, config: serverVpn, server_name: 'Finland Helsinki' } });
    await store.getState().checkAuth();
    expect(store.getState()).toMatchObject({ isAuthenticated: true, subscription: activeSubscription });
    expect(store.getState().subscription).not.toHaveProperty('extra');
    await vi.waitFor(() => expect(store.getState().serverName).toBe('Finland'));
  });

  it('with a token but no subscription URL asks /client/status', async () => {
    const { host, store } = makeStore({ record: JSON.stringify({ state: { token: 'T' }, version: 0 }) });
    host.reply('GET', '/client/status', { status: 401, body: {} });
    await store.getState().checkAuth();
    expect(store.getState()).toMatchObject({ isAuthenticated: false, token: 'T' });
  });
});
