import { describe, expect, it, vi } from 'vitest';
import { createClientStore } from '../../model/store';
import { defaultClientState } from '../../model/state';
import { KEPT_RECORD_NAME } from '../../model/persist';
import { DOCUMENT_URL, MemoryStorage, SUBSCRIPTION_URL, activeSubscription, makeStore, serverVpn, subscriptionDocument } from './fake_host';

const storedRecord = (state: Record<string, unknown>, version: unknown = 0) => JSON.stringify({ state, version });

describe('kept record', () => {
  it('holds exactly the ten kept fields after a sign-in', async () => {
    const { host, store, storage } = makeStore();
    host.reply('POST', '/client/auth', {
      status: 200,
      body: { token: 'T1', user: { name: 'Ann', email: 'ann@example.test', id: 5, role: 'x' }, subscription_url: SUBSCRIPTION_URL },
    });
    host.reply('GET', DOCUMENT_URL, {
      // Members of the configuration arrive in an unusual order and must keep it.
      status: 200,
      body: subscriptionDocument({ singbox_config: { outbounds: [{ type: 'vless' }], dns: { servers: [] } } }),
    });
    expect(await store.getState().login('ann@example.test', 'pw')).toEqual({ success: true });

    const config = '{"outbounds":[{"type":"vless"}],"dns":{"servers":[]}}';
    expect(storage.record).toBe(
      '{"state":{"token":"T1","user":{"id":0,"email":"ann@example.test","name":"Ann"},' +
        '"subscription":{"status":"active","plan":"monthly","expires_at":"2027-01-15T12:00:00Z","days_remaining":31,' +
        '"traffic_used_gb":1.5,"traffic_limit_gb":100,"device_limit":3},' +
        `"subscriptionUrl":"${SUBSCRIPTION_URL}","cachedSingboxConfig":${JSON.stringify(config)},` +
        `"lastConfigHash":"${store.getState().lastConfigHash}",` +
        '"currentConfig":{"vless_link":"vless://u-1@de1.example.test:443?pbk=PK&sid=01#Germany-1","server":"de1.example.test",' +
        '"port":443,"uuid":"u-1","public_key":"PK","short_id":"01","sni":"www.example.test"},' +
        '"serverName":"Germany","customVlessLink":null,"autoConnect":false,"blockOutsideTunnel":true},"version":0}',
    );
  });

  it('keeps the user as {id, email, name} straight after the sign-in reply', async () => {
    const { host, store, storage } = makeStore();
    host.reply('POST', '/client/auth', { status: 200, body: { token: 'T1', user: { name: null, email: 'e@x.test', id: 9 } } });
    await store.getState().login('e@x.test', 'pw');
    expect(JSON.stringify(storage.parsedRecord.state.user)).toBe('{"id":9,"email":"e@x.test","name":null}');
    expect(storage.parsedRecord.state.subscriptionUrl).toBeNull();
  });

  it('loads the record synchronously at creation', () => {
    const { store } = makeStore({
      record: storedRecord({ token: 'T', subscriptionUrl: SUBSCRIPTION_URL, currentConfig: serverVpn, autoConnect: true, customVlessLink: 'vless://x' }),
    });
    const state = store.getState();
    expect(state).toMatchObject({ token: 'T', subscriptionUrl: SUBSCRIPTION_URL, currentConfig: serverVpn, autoConnect: true, isAuthenticated: false });
    expect(state.updateIntervalSeconds).toBe(3600);
  });

  it.each([
    ['a version 1 record', storedRecord({ token: 'T', autoConnect: true }, 1)],
    ['a record that is not JSON', '{"state":{"token":"T"'],
    ['a JSON text that is no object', '"token"'],
  ])('ignores %s and overwrites it with version 0 on the next update', (_name, record) => {
    const { store, storage } = makeStore({ record });
    expect(store.getState()).toMatchObject({ ...defaultClientState });
    expect(storage.record).toBe(record); // loading writes nothing
    store.getState().setAutoConnect(true);
    expect(storage.parsedRecord).toEqual({
      state: { token: null, user: null, subscription: null, subscriptionUrl: null, cachedSingboxConfig: null, lastConfigHash: null, currentConfig: null, serverName: null, customVlessLink: null, autoConnect: true, blockOutsideTunnel: true },
      version: 0,
    });
  });

  it('lays a record without autoConnect over the defaults member by member', () => {
    const { store } = makeStore({ record: storedRecord({ token: 'T', serverName: 'Germany', lastConfigHash: '22ci' }) });
    expect(store.getState()).toMatchObject({ token: 'T', serverName: 'Germany', lastConfigHash: '22ci', autoConnect: false, user: null });
  });

  it('gives a record from before the block choice the block, and keeps the choice once made', () => {
    const older = storedRecord({ token: 'T', serverName: 'Germany', customVlessLink: null, autoConnect: true });
    const { store, storage } = makeStore({ record: older });
    expect(store.getState()).toMatchObject({ token: 'T', autoConnect: true, blockOutsideTunnel: true });
    store.getState().setBlockOutsideTunnel(false);
    expect(storage.parsedRecord.state).toMatchObject({ token: 'T', autoConnect: true, blockOutsideTunnel: false });
    expect(makeStore({ record: storage.record ?? '' }).store.getState().blockOutsideTunnel).toBe(false);
  });

  it('takes nothing but kept fields from the record', () => {
    const { store } = makeStore({ record: storedRecord({ token: 'T', isAuthenticated: true, connect: 'x', plans: [1] }) });
    const state = store.getState();
    expect(state.isAuthenticated).toBe(false);
    expect(typeof state.connect).toBe('function');
    expect(state.plans).toEqual([]);
  });

  it('keeps only the custom link, auto-connect and the block choice after logout', async () => {
    const { host, store, storage } = makeStore({
      record: storedRecord({ token: 'T', user: { id: 1, email: 'e', name: null }, subscriptionUrl: SUBSCRIPTION_URL, cachedSingboxConfig: '{}', lastConfigHash: '0', currentConfig: serverVpn, serverName: 'Germany', customVlessLink: 'vless://a@b:1', autoConnect: true, blockOutsideTunnel: false }),
    });
    host.reply('POST', '/web/logout', { reject: 'offline' });
    store.setState({ isAuthenticated: true, isConnected: true, isConnecting: true, plans: [], telegramLinked: true, updateIntervalSeconds: 600 });
    await store.getState().logout();
    expect(storage.parsedRecord.state).toEqual({
      token: null, user: null, subscription: null, subscriptionUrl: null, cachedSingboxConfig: null, lastConfigHash: null, currentConfig: null, serverName: null, customVlessLink: 'vless://a@b:1', autoConnect: true, blockOutsideTunnel: false,
    });
    // A connect still under way is given up with the account (nothing will finish it).
    expect(store.getState()).toMatchObject({ isAuthenticated: false, isConnected: false, isConnecting: false, telegramLinked: null, updateIntervalSeconds: 600 });
    expect(host.commands().map((c) => c.cmd)).toEqual(['disconnect_vpn', 'fetch_api']);
  });

  it('rewrites the record after an update of a field that is not kept', () => {
    const { store, storage } = makeStore({ record: storedRecord({ token: 'T' }) });
    storage.removeItem(KEPT_RECORD_NAME);
    store.setState({ isConnecting: true });
    expect(storage.parsedRecord.state.token).toBe('T');
  });

  it('works in memory when storage refuses writes or is missing', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const storage = new MemoryStorage();
    storage.setItem(KEPT_RECORD_NAME, storedRecord({ token: 'T' }));
    storage.refuseWrites = true;
    const store = createClientStore({ host: makeStore().host, storage });
    expect(() => store.getState().setCustomVlessLink('vless://a@b:1')).not.toThrow();
    expect(store.getState()).toMatchObject({ token: 'T', customVlessLink: 'vless://a@b:1' });

    const memoryOnly = createClientStore({ host: makeStore().host, storage: null });
    memoryOnly.getState().setAutoConnect(true);
    expect(memoryOnly.getState().autoConnect).toBe(true);
    warn.mockRestore();
  });

  it('survives a storage whose reads throw', () => {
    const storage = new MemoryStorage();
    storage.getItem = () => {
      throw new DOMException('denied', 'SecurityError');
    };
    const store = createClientStore({ host: makeStore().host, storage });
    expect(store.getState().token).toBeNull();
  });

  describe('fields of the wrong kind', () => {
    const goodState = {
      token: 'T',
      user: { id: 5, email: 'ann@example.test', name: 'Ann' },
      subscription: activeSubscription,
      subscriptionUrl: SUBSCRIPTION_URL,
      cachedSingboxConfig: '{"outbounds":[]}',
      lastConfigHash: '22ci',
      currentConfig: serverVpn,
      serverName: 'Germany',
      customVlessLink: 'vless://a@b:1',
      autoConnect: true,
      blockOutsideTunnel: false,
    };
    const defaults: Record<string, unknown> = { ...defaultClientState };
    // console.warn is already silenced for every test; start each case with no calls counted.
    const watchWarnings = () => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      warn.mockClear();
      return warn;
    };

    it.each([
      ['token', 5],
      ['user', 'x'],
      ['user', [1]],
      ['user', { id: '5', email: 'e', name: null }],
      ['user', { id: 5, name: null }],
      ['user', { id: 5, email: 'e', name: 7 }],
      ['subscription', [1]],
      ['subscription', 'active'],
      ['subscription', { ...activeSubscription, days_remaining: '31' }],
      ['subscription', { ...activeSubscription, plan: { name: 'monthly' } }],
      ['subscriptionUrl', {}],
      ['cachedSingboxConfig', { outbounds: [] }],
      ['lastConfigHash', 7],
      ['currentConfig', { server: 1 }],
      ['currentConfig', [serverVpn.vless_link, serverVpn.server, 443, 'u-1', 'PK', '01', 'sni']],
      ['currentConfig', { ...serverVpn, port: '443' }],
      ['currentConfig', { ...serverVpn, port: 70000 }],
      ['currentConfig', { ...serverVpn, sni: undefined }],
      ['serverName', false],
      ['customVlessLink', 5],
      ['autoConnect', 'yes'],
      ['autoConnect', null],
      ['blockOutsideTunnel', 'off'],
    ])('leaves %s = %j at its default and keeps the rest', (field, bad) => {
      const warn = watchWarnings();
      const { store, storage } = makeStore({ record: storedRecord({ ...goodState, [field]: bad }) });

      expect(store.getState()).toMatchObject({ ...goodState, [field]: defaults[field] });
      expect(warn).toHaveBeenCalledTimes(1);
      expect(warn.mock.calls[0]?.[0]).toMatch(new RegExp(`^\\[Auth\\] .*"${field}"`));

      store.setState({ isConnecting: true });
      expect(storage.parsedRecord.state).toEqual({ ...goodState, [field]: defaults[field] });
    });

    it.each([
      ['a user without a name', 'user', { id: 0, email: 'e@x.test', name: null }],
      ['a subscription with missing and null members and extra ones', 'subscription', { status: 'active', expires_at: null, bonus: { x: 1 } }],
      ['a custom server record without a port', 'currentConfig', { ...serverVpn, port: null }],
      ['empty texts', 'serverName', ''],
      ['a signed-out record', 'token', null],
    ])('accepts %s', (_name, field, value) => {
      const warn = watchWarnings();
      const { store } = makeStore({ record: storedRecord({ ...goodState, [field]: value }) });
      expect(store.getState()).toMatchObject({ ...goodState, [field]: value });
      expect(warn).not.toHaveBeenCalled();
    });

    it('warns once for each damaged field of one record', () => {
      const warn = watchWarnings();
      const { store } = makeStore({ record: storedRecord({ ...goodState, user: 'x', autoConnect: 'yes', lastConfigHash: 7 }) });
      expect(store.getState()).toMatchObject({ ...goodState, user: null, autoConnect: false, lastConfigHash: null });
      expect(warn.mock.calls.map((call) => String(call[0]).match(/"(\w+)"/)?.[1])).toEqual(['user', 'lastConfigHash', 'autoConnect']);
    });
  });
});
