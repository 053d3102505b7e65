import { afterEach, describe, expect, it, vi } from 'vitest';
import { configHash } from '../../model/hash';
import { DOCUMENT_URL, SUBSCRIPTION_URL, activeSubscription, makeStore, serverVpn, subscriptionDocument } from './fake_host';

const CONFIG_A = { outbounds: [{ type: 'vless', tag: 'a' }] };
const CONFIG_B = { outbounds: [{ type: 'vless', tag: 'b' }] };

describe('fetchSubscriptionInfo', () => {
  it.each([
    [`${SUBSCRIPTION_URL}/`, `${SUBSCRIPTION_URL}/info`],
    [SUBSCRIPTION_URL, `${SUBSCRIPTION_URL}/info`],
  ])('asks %s for the document at %s', async (subscriptionUrl, documentUrl) => {
    const { host, store } = makeStore({ state: { subscriptionUrl } });
    host.reply('GET', documentUrl, { status: 200, body: subscriptionDocument() });
    expect(await store.getState().fetchSubscriptionInfo()).not.toBeNull();
    expect(host.fetches[0]?.url).toBe(documentUrl);
  });

  it('stores the document: user with id 0, subscription, interval, server record, cache and hash', async () => {
    const { host, store } = makeStore({ state: { subscriptionUrl: SUBSCRIPTION_URL, user: { id: 7, email: 'old', name: null } } });
    host.reply('GET', DOCUMENT_URL, { status: 200, body: subscriptionDocument({ singbox_config: CONFIG_A }) });
    await store.getState().fetchSubscriptionInfo();
    const text = JSON.stringify(CONFIG_A);
    expect(store.getState()).toMatchObject({
      user: { id: 0, email: 'ann@example.test', name: 'Ann' },
      subscription: activeSubscription,
      updateIntervalSeconds: 600,
      currentConfig: serverVpn,
      serverName: 'Germany',
      cachedSingboxConfig: text,
      lastConfigHash: configHash(text),
    });
  });

  it('keeps the server record of an expired subscription but caches its configuration', async () => {
    const previous = { ...serverVpn, server: 'old.example.test' };
    const { host, store } = makeStore({ state: { subscriptionUrl: SUBSCRIPTION_URL, currentConfig: previous, serverName: 'Old' } });
    host.reply('GET', DOCUMENT_URL, {
      status: 200,
      body: subscriptionDocument({ subscription: { ...activeSubscription, status: 'expired' }, update_interval_seconds: 0, singbox_config: CONFIG_B }),
    });
    await store.getState().fetchSubscriptionInfo();
    expect(store.getState()).toMatchObject({
      currentConfig: previous,
      serverName: 'Old',
      updateIntervalSeconds: 3600,
      subscription: { status: 'expired' },
      cachedSingboxConfig: JSON.stringify(CONFIG_B),
    });
  });

  it.each([
    ['a refused reply', { status: 403, body: { detail: 'no' } }],
    ['a document without subscription', { status: 200, body: { user: { email: 'e' } } }],
    ['a reply that is not JSON', { status: 200, body: '<html>' }],
    ['a rejected command', { reject: 'offline' }],
  ])('gives nothing and changes nothing for %s', async (_name, reply) => {
    const { host, store } = makeStore({ state: { subscriptionUrl: SUBSCRIPTION_URL, updateIntervalSeconds: 900 } });
    host.reply('GET', DOCUMENT_URL, reply);
    const before = store.getState();
    expect(await before.fetchSubscriptionInfo()).toBeNull();
    expect(store.getState()).toBe(before);
  });

  it('gives nothing without a subscription URL and sends nothing', async () => {
    const { host, store } = makeStore();
    expect(await store.getState().fetchSubscriptionInfo()).toBeNull();
    expect(host.calls).toEqual([]);
  });
});

describe('fetchBestConfig and fetchStatus', () => {
  it('gives false without a token and sends nothing', async () => {
    const { host, store } = makeStore();
    expect(await store.getState().fetchBestConfig()).toBe(false);
    expect(await store.getState().fetchStatus()).toBeNull();
    expect(host.calls).toEqual([]);
  });

  it.each([
    ['success false', { status: 200, body: { success: false, config: serverVpn } }],
    ['no config', { status: 200, body: { success: true } }],
    ['a refused reply', { status: 401, body: {} }],
    ['a rejected command', { reject: 'offline' }],
  ])('changes nothing for %s', async (_name, reply) => {
    const { host, store } = makeStore({ state: { token: 'T' } });
    host.reply('GET', '/client/best-config', reply);
    const before = store.getState();
    expect(await before.fetchBestConfig()).toBe(false);
    expect(store.getState()).toBe(before);
  });

  it('stores the chosen server, its name, the subscription URL and the configuration', async () => {
    const { host, store } = makeStore({ state: { token: 'T' } });
    host.reply('GET', '/client/best-config', {
      status: 200,
      body: { success: true, config: { ...serverVpn, extra: 1 }, server_name: '', subscription_url: SUBSCRIPTION_URL, singbox_config: CONFIG_A },
    });
    expect(await store.getState().fetchBestConfig()).toBe(true);
    expect(store.getState()).toMatchObject({
      currentConfig: serverVpn,
      serverName: 'de1.example.test',
      subscriptionUrl: SUBSCRIPTION_URL,
      cachedSingboxConfig: JSON.stringify(CONFIG_A),
      lastConfigHash: configHash(JSON.stringify(CONFIG_A)),
    });
    expect(Object.keys(store.getState().currentConfig!)).toEqual(['vless_link', 'server', 'port', 'uuid', 'public_key', 'short_id', 'sni']);
  });
});

describe('refreshConfig', () => {
  afterEach(() => vi.useRealTimers());

  const connectedStore = (config: object, status = 'active', isConnected = true) => {
    const fixture = makeStore({ state: { subscriptionUrl: SUBSCRIPTION_URL, isAuthenticated: true } });
    const text = JSON.stringify(CONFIG_A);
    fixture.store.setState({ cachedSingboxConfig: text, lastConfigHash: configHash(text), isConnected });
    fixture.host.engine.running = isConnected;
    fixture.host.reply('GET', DOCUMENT_URL, {
      status: 200,
      body: subscriptionDocument({ singbox_config: config, subscription: { ...activeSubscription, status } }),
    });
    return fixture;
  };

  it('gives false for the same configuration and leaves the connection alone', async () => {
    const { host, store } = connectedStore(CONFIG_A);
    expect(await store.getState().refreshConfig()).toBe(false);
    expect(host.commands().map((c) => c.cmd)).toEqual(['fetch_api']);
  });

  it('reconnects on a changed configuration: disconnect, 500 ms, connect', async () => {
    vi.useFakeTimers();
    const { host, store } = connectedStore(CONFIG_B);
    const result = store.getState().refreshConfig();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.commands().map((c) => c.cmd)).toEqual(['fetch_api', 'disconnect_vpn']);
    await vi.advanceTimersByTimeAsync(499);
    expect(host.commands('connect_vpn_with_config')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toBe(true);
    expect(host.commands('connect_vpn_with_config')).toEqual([{ cmd: 'connect_vpn_with_config', args: { singboxConfig: JSON.stringify(CONFIG_B), blockOutsideTunnel: true } }]);
    expect(store.getState().isConnected).toBe(true);
  });

  it('only caches a changed configuration while disconnected', async () => {
    const { host, store } = connectedStore(CONFIG_B, 'active', false);
    expect(await store.getState().refreshConfig()).toBe(true);
    expect(host.commands().map((c) => c.cmd)).toEqual(['fetch_api']);
    expect(store.getState().cachedSingboxConfig).toBe(JSON.stringify(CONFIG_B));
  });

  it('disconnects and stays down when the subscription ended', async () => {
    const { host, store } = connectedStore(CONFIG_B, 'expired');
    expect(await store.getState().refreshConfig()).toBe(true);
    expect(host.commands().map((c) => c.cmd)).toEqual(['fetch_api', 'disconnect_vpn']);
    expect(store.getState().isConnected).toBe(false);
  });

  it('never reconnects for the first configuration ever cached', async () => {
    const { host, store } = makeStore({ state: { subscriptionUrl: SUBSCRIPTION_URL, isConnected: true } });
    host.reply('GET', DOCUMENT_URL, { status: 200, body: subscriptionDocument() });
    expect(await store.getState().refreshConfig()).toBe(false);
    expect(host.commands().map((c) => c.cmd)).toEqual(['fetch_api']);
  });

  it('gives false when the document does not come', async () => {
    const { host, store } = connectedStore(CONFIG_B);
    host.reply('GET', DOCUMENT_URL, { reject: 'offline' });
    expect(await store.getState().refreshConfig()).toBe(false);
    expect(store.getState().isConnected).toBe(true);
  });
});
