import { afterEach, describe, expect, it, vi } from 'vitest';
import { configHash } from '../../model/hash';
import type { ClientState, ClientStore } from '../../model/store';
import { startRootTimers } from '../../model/timers';
import { DOCUMENT_URL, SUBSCRIPTION_URL, makeStore, serverVpn, settle, subscriptionDocument } from './fake_host';

const DOCUMENT_ROUTE = 'GET /s/abc/info';
const OLD_CONFIG = JSON.stringify({ outbounds: [{ type: 'vless', tag: 'old' }] });
const NEW_CONFIG = { outbounds: [{ type: 'vless', tag: 'new' }] };
/** Passed over by connect (no "@"), and kept across sign-out like every custom link. */
const UNUSABLE_CUSTOM_LINK = 'vless://no-user-part';

const plan = { id: 'monthly', name: 'Месяц', price: 199, duration_days: 30, device_limit: 3, is_current: false };
const methodsOf = (...ids: number[]) => ({ methods: ids.map((id) => ({ id, type: 'card', description: `Карта ${id}` })) });

/** A signed-in account with everything the service can send answered at once (until held). */
function signedIn(state: Partial<ClientState> = {}) {
  const fixture = makeStore({
    state: {
      isAuthenticated: true,
      token: 'T-ann',
      user: { id: 3, email: 'ann@example.test', name: 'Ann' },
      subscriptionUrl: SUBSCRIPTION_URL,
      customVlessLink: UNUSABLE_CUSTOM_LINK,
      autoConnect: true,
      ...state,
    },
  });
  fixture.host
    .reply('GET', DOCUMENT_URL, { status: 200, body: subscriptionDocument({ singbox_config: NEW_CONFIG }) })
    .reply('GET', '/client/best-config', {
      status: 200,
      body: { success: true, config: serverVpn, subscription_url: `${SUBSCRIPTION_URL}/best`, singbox_config: NEW_CONFIG },
    })
    .reply('GET', '/client/status', { status: 200, body: { status: 'active', plan: 'monthly', expires_at: '2027-01-15T12:00:00Z', days_remaining: 31 } })
    .reply('GET', '/payment/plans', { status: 200, body: [plan] })
    .reply('GET', '/payment/payment-methods', { status: 200, body: methodsOf(1) })
    .reply('POST', '/payment/create', { status: 200, body: { pay_link: 'https://pay.example.test/1', payment_id: 1 } })
    .reply('GET', '/payment/status/1', { status: 200, body: { status: 'completed', retry: false } })
    .reply('GET', '/proxy/telegram', { status: 200, body: { available: true, tg_link: 'tg://proxy?server=p' } })
    .reply('GET', '/telegram/check-linked', { status: 200, body: { linked: true, telegram_username: 'ann' } })
    .reply('POST', '/telegram/generate-link-token', { status: 200, body: { deep_link: 'https://t.me/bot?start=x' } })
    .reply('POST', '/web/logout', { status: 200, body: {} });
  return fixture;
}

interface InFlight {
  name: string;
  /** The call whose answer is held back. */
  held: string;
  run: (store: ClientStore) => Promise<unknown>;
  /** What the action gives when its answer arrives after sign-out. */
  gives?: unknown;
  state?: Partial<ClientState>;
  /** Texts the engine refuses the next connects with. */
  engineFailures?: string[];
  /** Host commands that follow the released answer. */
  after?: string[];
}

const inFlight: InFlight[] = [
  { name: 'the subscription document', held: DOCUMENT_ROUTE, run: (s) => s.fetchSubscriptionInfo(), gives: null },
  { name: 'the best config', held: 'GET /client/best-config', run: (s) => s.fetchBestConfig(), gives: false },
  { name: 'the status', held: 'GET /client/status', run: (s) => s.fetchStatus(), gives: null },
  {
    name: 'a refresh that finds a changed configuration while connected',
    held: DOCUMENT_ROUTE,
    run: (s) => s.refreshConfig(),
    gives: false,
    state: { cachedSingboxConfig: OLD_CONFIG, lastConfigHash: configHash(OLD_CONFIG), isConnected: true },
  },
  { name: 'a connect fetching the configuration first', held: DOCUMENT_ROUTE, run: (s) => s.connect(), gives: false },
  { name: 'a connect trying the best config', held: 'GET /client/best-config', run: (s) => s.connect(), gives: false, state: { subscriptionUrl: null } },
  {
    name: 'a connect whose engine comes up after sign-out',
    held: 'connect_vpn_with_config',
    run: (s) => s.connect(),
    gives: false,
    state: { cachedSingboxConfig: OLD_CONFIG, currentConfig: serverVpn },
    after: ['disconnect_vpn'],
  },
  {
    name: 'a connect whose engine refuses after sign-out (no fallback follows)',
    held: 'connect_vpn_with_config',
    run: (s) => s.connect(),
    gives: false,
    state: { cachedSingboxConfig: OLD_CONFIG, currentConfig: serverVpn },
    engineFailures: ['sing-box crashed. Log: x'],
  },
  { name: 'the plans', held: 'GET /payment/plans', run: (s) => s.fetchPlans() },
  { name: 'the payment methods', held: 'GET /payment/payment-methods', run: (s) => s.fetchPaymentMethods('monthly') },
  { name: 'a payment', held: 'POST /payment/create', run: (s) => s.createPayment('monthly', 1), gives: { success: false, error: 'Не авторизован' } },
  { name: 'a payment status', held: 'GET /payment/status/1', run: (s) => s.checkPaymentStatus(1), gives: null },
  { name: 'the Telegram proxy', held: 'GET /proxy/telegram', run: (s) => s.fetchTelegramProxy(), gives: null },
  { name: 'the Telegram link state', held: 'GET /telegram/check-linked', run: (s) => s.checkTelegramLinked(), gives: null },
  { name: 'a Telegram link', held: 'POST /telegram/generate-link-token', run: (s) => s.generateTelegramLink(), gives: null },
];

describe('an answer that arrives after sign-out', () => {
  it.each(inFlight)('for $name changes nothing and sends nothing', async ({ held, run, gives, state, engineFailures = [], after = [] }) => {
    const { host, store, storage } = signedIn(state);
    host.engine.failures = engineFailures;
    const hold = host.hold(held);
    const result = run(store.getState());
    // Plans, payments and Telegram calls come with a module fetched at their first call.
    await vi.waitFor(() => expect(hold.waiting).toBe(1));

    await store.getState().logout();
    const sentBefore = host.calls.length;
    hold.release();
    expect(await result).toEqual(gives);
    await settle();

    expect(storage.parsedRecord).toEqual({
      state: {
        token: null,
        user: null,
        subscription: null,
        subscriptionUrl: null,
        cachedSingboxConfig: null,
        lastConfigHash: null,
        currentConfig: null,
        serverName: null,
        customVlessLink: UNUSABLE_CUSTOM_LINK,
        autoConnect: true,
        blockOutsideTunnel: true,
      },
      version: 0,
    });
    expect(store.getState()).toMatchObject({
      isAuthenticated: false,
      isConnected: false,
      isConnecting: false,
      vpnError: null,
      telegramLinked: null,
      telegramUsername: null,
      plans: [],
      paymentMethods: [],
    });
    expect(host.calls.slice(sentBefore).map((call) => call.cmd)).toEqual(after);
    expect(host.engine.running).toBe(false);
  });

  it('from the start-up check does not undo a sign-in made meanwhile, nor sign it out', async () => {
    const { host, store } = makeStore({
      state: { token: 'T-old', subscriptionUrl: SUBSCRIPTION_URL, user: { id: 3, email: 'old@example.test', name: null } },
    });
    const otherUrl = 'https://sub.example.test/s/bob';
    host
      .reply('GET', DOCUMENT_URL, { status: 404, body: {} })
      .reply('GET', '/client/status', { status: 401, body: {} })
      .reply('POST', '/client/auth', { status: 200, body: { token: 'T-bob', user: { id: 9, email: 'bob@example.test', name: 'Bob' }, subscription_url: otherUrl } })
      .reply('GET', `${otherUrl}/info`, { status: 200, body: subscriptionDocument({ user: { email: 'bob@example.test', name: 'Bob' }, vpn: null, singbox_config: null }) });
    const hold = host.hold(DOCUMENT_ROUTE);
    const check = store.getState().checkAuth();
    await settle();
    expect(await store.getState().login('bob@example.test', 'pw')).toEqual({ success: true });
    hold.release();
    await check;
    await settle();
    expect(store.getState()).toMatchObject({
      isAuthenticated: true,
      token: 'T-bob',
      subscriptionUrl: otherUrl,
      user: { email: 'bob@example.test' },
    });
    expect(host.commands('disconnect_vpn')).toEqual([]);
    expect(host.fetches.some((f) => f.url.endsWith('/client/status'))).toBe(false);
  });
});

describe('decisions on the state of now', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    {
      name: 'a disconnect during the fetch is not undone by a changed configuration',
      connectedAtStart: true,
      meanwhile: (s: ClientStore) => s.disconnect(),
      subscription: 'active',
      after: [],
      connected: false,
    },
    {
      name: 'a connection made during the fetch ends with the subscription',
      connectedAtStart: false,
      meanwhile: (s: ClientStore) => s.connect(),
      subscription: 'expired',
      after: ['disconnect_vpn'],
      connected: false,
    },
  ])('refresh: $name', async ({ connectedAtStart, meanwhile, subscription, after, connected }) => {
    vi.useFakeTimers();
    const { host, store } = signedIn({
      cachedSingboxConfig: OLD_CONFIG,
      lastConfigHash: configHash(OLD_CONFIG),
      isConnected: connectedAtStart,
    });
    host.engine.running = connectedAtStart;
    host.reply('GET', DOCUMENT_URL, {
      status: 200,
      body: subscriptionDocument({ singbox_config: NEW_CONFIG, subscription: { status: subscription } }),
    });
    const hold = host.hold(DOCUMENT_ROUTE);
    const refresh = store.getState().refreshConfig();
    await vi.advanceTimersByTimeAsync(0);
    await meanwhile(store.getState());
    const sentBefore = host.calls.length;
    hold.release();
    await vi.advanceTimersByTimeAsync(1000);
    expect(await refresh).toBe(true);
    expect(host.calls.slice(sentBefore).map((call) => call.cmd)).toEqual(after);
    expect(store.getState().isConnected).toBe(connected);
    expect(host.engine.running).toBe(connected);
  });

  it.each([
    ['a disconnect', (s: ClientStore) => s.disconnect()],
    ['a sign-out', (s: ClientStore) => s.logout()],
  ])('early-crash retry: %s while the status check is on its way is no crash', async (_name, stop) => {
    vi.useFakeTimers();
    const fixture = signedIn({ currentConfig: serverVpn, customVlessLink: 'vless://abc@203.0.113.5:443?pbk=K1' });
    const { host, store } = fixture;
    const stopTimers = startRootTimers(store);
    try {
      await vi.advanceTimersByTimeAsync(0);
      expect(store.getState().isConnected).toBe(true); // the automatic connect
      const hold = host.hold('get_vpn_status');
      await vi.advanceTimersByTimeAsync(5000);
      expect(hold.waiting).toBe(1);
      await stop(store.getState());
      hold.release();
      await vi.advanceTimersByTimeAsync(60_000);
      expect(host.commands('connect_vpn')).toHaveLength(1);
      expect(store.getState().isConnected).toBe(false);
      expect(host.engine.running).toBe(false);
    } finally {
      stopTimers();
    }
  });
});

describe('payment methods', () => {
  it('of an earlier plan that arrive late do not replace those of the plan chosen now', async () => {
    const { host, store } = signedIn();
    host.reply('GET', '/payment/payment-methods?plan_id=monthly', { status: 200, body: methodsOf(1, 2) });
    host.reply('GET', '/payment/payment-methods?plan_id=yearly', { status: 200, body: methodsOf(7) });
    const hold = host.hold('GET /payment/payment-methods?plan_id=monthly');
    const monthly = store.getState().fetchPaymentMethods('monthly');
    await store.getState().fetchPaymentMethods('yearly');
    hold.release();
    await monthly;
    expect(store.getState().paymentMethods).toEqual(methodsOf(7).methods);
  });
});
