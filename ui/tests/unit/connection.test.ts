import { describe, expect, it, vi } from 'vitest';
import { DOCUMENT_URL, SUBSCRIPTION_URL, makeStore, serverVpn, subscriptionDocument } from './fake_host';

const CUSTOM = 'vless://abc@203.0.113.5:443?pbk=K1&sid=ab#My';
const CACHED = '{"outbounds":[{"type":"vless"}]}';

const vpnCommands = (calls: { cmd: string }[]) => calls.map((c) => c.cmd).filter((cmd) => cmd !== 'fetch_api');

describe('connect', () => {
  it('uses a valid custom link first and never the cached configuration', async () => {
    const { host, store } = makeStore({ state: { customVlessLink: CUSTOM, cachedSingboxConfig: CACHED, currentConfig: serverVpn } });
    const log = vi.mocked(console.info);
    expect(await store.getState().connect()).toBe(true);
    expect(host.calls).toEqual([
      {
        cmd: 'connect_vpn',
        args: { config: expect.objectContaining({ server: '203.0.113.5', port: 443, uuid: 'abc', vless_link: CUSTOM }), blockOutsideTunnel: true },
      },
    ]);
    expect(store.getState()).toMatchObject({ isConnected: true, isConnecting: false, serverName: 'Custom Server', vpnError: null });
    expect(log).toHaveBeenCalledWith('[VPN] Using custom VLESS link');
  });

  it('names the custom server even when its connect fails, and shows the host text', async () => {
    const { host, store } = makeStore({ state: { customVlessLink: CUSTOM, cachedSingboxConfig: CACHED } });
    host.engine.failures = ['sing-box crashed. Log: TUN failed'];
    expect(await store.getState().connect()).toBe(false);
    expect(vpnCommands(host.calls)).toEqual(['connect_vpn']);
    expect(store.getState()).toMatchObject({ isConnected: false, isConnecting: false, serverName: 'Custom Server', vpnError: 'sing-box crashed. Log: TUN failed' });
  });

  it('passes over a custom link without "@" and uses the cached configuration unchanged', async () => {
    const { host, store } = makeStore({ state: { customVlessLink: 'vless://203.0.113.5:443', cachedSingboxConfig: CACHED, serverName: 'Germany' } });
    expect(await store.getState().connect()).toBe(true);
    expect(host.calls).toEqual([{ cmd: 'connect_vpn_with_config', args: { singboxConfig: CACHED, blockOutsideTunnel: true } }]);
    expect(store.getState().serverName).toBe('Germany');
  });

  it('sends a custom link without a port and shows the host refusal', async () => {
    const { host, store } = makeStore({ state: { customVlessLink: 'vless://abc@203.0.113.5?pbk=K' } });
    const refusal = 'invalid args `config` for command `connect_vpn`: invalid type: null, expected u16';
    host.engine.failures = [refusal];
    expect(await store.getState().connect()).toBe(false);
    expect((host.calls[0]?.args as { config: { port: unknown } }).config.port).toBeNull();
    expect(store.getState().vpnError).toBe(refusal);
  });

  it('falls back to the server record exactly once, showing the local failure', async () => {
    const { host, store } = makeStore({ state: { cachedSingboxConfig: CACHED, currentConfig: serverVpn } });
    host.engine.failures = ['server config broken', 'local config broken'];
    const warn = vi.mocked(console.warn);
    expect(await store.getState().connect()).toBe(false);
    expect(host.calls).toEqual([
      { cmd: 'connect_vpn_with_config', args: { singboxConfig: CACHED, blockOutsideTunnel: true } },
      { cmd: 'connect_vpn', args: { config: serverVpn, blockOutsideTunnel: true } },
    ]);
    expect(store.getState()).toMatchObject({ isConnecting: false, isConnected: false, vpnError: 'local config broken' });
    expect(warn).toHaveBeenCalledWith('[VPN] Server config FAILED:', 'server config broken');
    expect(warn).toHaveBeenCalledWith('[VPN] Local config also FAILED:', 'local config broken');
  });

  it('succeeds through the fallback', async () => {
    const { host, store } = makeStore({ state: { cachedSingboxConfig: CACHED, currentConfig: serverVpn } });
    host.engine.failures = ['server config broken'];
    expect(await store.getState().connect()).toBe(true);
    expect(store.getState()).toMatchObject({ isConnected: true, isConnecting: false, vpnError: null });
  });

  it('does not fall back when a disconnect stopped the connect', async () => {
    const { host, store } = makeStore({ state: { cachedSingboxConfig: CACHED, currentConfig: serverVpn } });
    const stopped = 'Connection stopped: the VPN was disconnected while it was starting';
    host.engine.failures = [stopped];
    expect(await store.getState().connect()).toBe(false);
    expect(vpnCommands(host.calls)).toEqual(['connect_vpn_with_config']);
    expect(store.getState()).toMatchObject({ isConnected: false, isConnecting: false, vpnError: stopped });
  });

  it('shows the server failure when there is no record to fall back to', async () => {
    const { host, store } = makeStore({ state: { cachedSingboxConfig: CACHED } });
    host.engine.failures = ['server config broken'];
    expect(await store.getState().connect()).toBe(false);
    expect(vpnCommands(host.calls)).toEqual(['connect_vpn_with_config']);
    expect(store.getState().vpnError).toBe('server config broken');
  });

  it('fetches the document when nothing is cached, then connects with its configuration', async () => {
    const { host, store } = makeStore({ state: { subscriptionUrl: SUBSCRIPTION_URL, token: 'T' } });
    host.reply('GET', DOCUMENT_URL, { status: 200, body: subscriptionDocument() });
    expect(await store.getState().connect()).toBe(true);
    expect(vpnCommands(host.calls)).toEqual(['connect_vpn_with_config']);
    expect(host.fetches.map((f) => f.url)).toEqual([DOCUMENT_URL]);
  });

  it('tries the best config when the document gives nothing, and connects with its record', async () => {
    const { host, store } = makeStore({ state: { subscriptionUrl: SUBSCRIPTION_URL, token: 'T' } });
    host.reply('GET', DOCUMENT_URL, { reject: 'offline' });
    host.reply('GET', '/client/best-config', { status: 200, body: { success: true, config: serverVpn } });
    expect(await store.getState().connect()).toBe(true);
    expect(host.calls.at(-1)).toEqual({ cmd: 'connect_vpn', args: { config: serverVpn, blockOutsideTunnel: true } });
  });

  it('reports "Нет конфигурации VPN" when no source exists', async () => {
    const { host, store } = makeStore({ state: { subscriptionUrl: SUBSCRIPTION_URL, token: 'T' } });
    host.reply('GET', DOCUMENT_URL, { status: 500, body: '' });
    host.reply('GET', '/client/best-config', { status: 200, body: { success: false } });
    expect(await store.getState().connect()).toBe(false);
    expect(vpnCommands(host.calls)).toEqual([]);
    expect(store.getState()).toMatchObject({ isConnecting: false, vpnError: 'Нет конфигурации VPN' });
  });

  it('clears the previous error and marks the connect as under way at once', async () => {
    const { store } = makeStore({ state: { vpnError: 'old', currentConfig: serverVpn } });
    const pending = store.getState().connect();
    expect(store.getState()).toMatchObject({ isConnecting: true, vpnError: null });
    await pending;
  });
});

describe('disconnect and health', () => {
  it('disconnect clears the connection; a refusal leaves it as it was', async () => {
    const { host, store } = makeStore({ state: { isConnected: true, vpnError: 'x' } });
    host.engine.disconnectFailure = 'busy';
    expect(await store.getState().disconnect()).toBe(false);
    expect(store.getState()).toMatchObject({ isConnected: true, vpnError: 'x' });
    host.engine.disconnectFailure = undefined;
    expect(await store.getState().disconnect()).toBe(true);
    expect(store.getState()).toMatchObject({ isConnected: false, vpnError: null });
  });

  it('a disconnect whose block stays says so and offers the lift again', async () => {
    const { host, store } = makeStore({ state: { isConnected: true, outsideTrafficBlocked: true } });
    const refusal = 'Cannot lift the block of traffic outside the VPN: nft: the table is busy';
    host.engine.disconnectFailure = refusal;
    expect(await store.getState().disconnect()).toBe(false);
    expect(store.getState()).toMatchObject({ isConnected: false, vpnError: refusal, outsideTrafficBlocked: true });
    host.engine.disconnectFailure = undefined;
    expect(await store.getState().disconnect()).toBe(true);
    expect(store.getState()).toMatchObject({ isConnected: false, vpnError: null, outsideTrafficBlocked: false });
  });

  it('checkVpnHealth notices a stopped process only while connected', async () => {
    const { host, store } = makeStore({ state: { isConnected: true } });
    host.engine.running = true;
    expect(await store.getState().checkVpnHealth()).toBe(true);
    expect(store.getState().isConnected).toBe(true);
    host.engine.running = false;
    expect(await store.getState().checkVpnHealth()).toBe(false);
    expect(store.getState()).toMatchObject({ isConnected: false, vpnError: 'VPN процесс остановился' });
  });

  it('a rejected status check gives false and changes nothing', async () => {
    const { host, store } = makeStore({ state: { isConnected: true } });
    host.engine.statusFailure = 'gone';
    expect(await store.getState().checkVpnHealth()).toBe(false);
    expect(store.getState()).toMatchObject({ isConnected: true, vpnError: null });
  });
});

describe('the block of traffic outside the tunnel', () => {
  it.each([
    ['the local document', { currentConfig: serverVpn }, { cmd: 'connect_vpn', args: { config: serverVpn } }],
    ['the server document', { cachedSingboxConfig: CACHED }, { cmd: 'connect_vpn_with_config', args: { singboxConfig: CACHED } }],
  ])('is asked for with %s as the user chose, and noted while the host holds it', async (_name, state, call) => {
    for (const choice of [true, false]) {
      const { host, store } = makeStore({ state: { ...state, blockOutsideTunnel: choice } });
      expect(await store.getState().connect()).toBe(true);
      expect(host.calls).toEqual([{ cmd: call.cmd, args: { ...call.args, blockOutsideTunnel: choice } }]);
      expect(store.getState().outsideTrafficBlocked).toBe(choice);
      expect(await store.getState().disconnect()).toBe(true);
      expect(store.getState().outsideTrafficBlocked).toBe(false);
    }
  });

  it.each([
    ['a server document whose engine crashed keeps it through the fallback', 'sing-box crashed. Log: x', 'local config broken', true],
    ['a refused server document leaves it to the fallback', 'the engine document is refused: it is not JSON text', 'Not a directory (os error 20)', false],
    ['a server document whose block could not be put up, then a local refusal', 'Cannot block traffic outside the VPN: nft failed', 'Not a directory (os error 20)', false],
  ])('after failed connects of both documents: %s', async (_name, serverFailure, localFailure, blocked) => {
    const { host, store } = makeStore({ state: { cachedSingboxConfig: CACHED, currentConfig: serverVpn } });
    host.engine.failures = [serverFailure, localFailure];
    expect(await store.getState().connect()).toBe(false);
    expect(vpnCommands(host.calls)).toEqual(['connect_vpn_with_config', 'connect_vpn']);
    expect(store.getState()).toMatchObject({ isConnected: false, vpnError: localFailure, outsideTrafficBlocked: blocked });
  });

  it.each([
    ['an engine that crashed keeps it', 'sing-box crashed. Log: x', true],
    ['an engine that could not be launched keeps it', 'Failed to start sing-box: Permission denied (os error 13)', true],
    ['a refusal before the block puts up none', 'sing-box not found! Debug log: /tmp/vpn_debug.log', false],
    ['a block the host could not put up is none', 'Cannot block traffic outside the VPN: nft failed', false],
    ['a stop during the start took it down', 'Connection stopped: the VPN was disconnected while it was starting', false],
  ])('after a failed local connect: %s', async (_name, failure, blocked) => {
    const { host, store } = makeStore({ state: { currentConfig: serverVpn } });
    host.engine.failures = [failure];
    expect(await store.getState().connect()).toBe(false);
    expect(store.getState()).toMatchObject({ isConnected: false, vpnError: failure, outsideTrafficBlocked: blocked });
  });

  it('is kept, not forgotten, when a retry is refused before the host reaches the block', async () => {
    const { host, store } = makeStore({ state: { currentConfig: serverVpn, outsideTrafficBlocked: true } });
    host.engine.failures = ['Not a directory (os error 20)'];
    expect(await store.getState().connect()).toBe(false);
    expect(store.getState().outsideTrafficBlocked).toBe(true);
  });

  it('goes with a connect the user asked to leave unblocked, unless the host could not take it down', async () => {
    const { host, store } = makeStore({ state: { cachedSingboxConfig: CACHED, outsideTrafficBlocked: true, blockOutsideTunnel: false } });
    host.engine.failures = ['Cannot lift the block of traffic outside the VPN: nft failed'];
    expect(await store.getState().connect()).toBe(false);
    expect(store.getState().outsideTrafficBlocked).toBe(true);
    expect(await store.getState().connect()).toBe(true);
    expect(store.getState()).toMatchObject({ isConnected: true, outsideTrafficBlocked: false });
  });

  it('stays on screen from an engine that ended, through a failed retry, until the disconnect', async () => {
    const { host, store } = makeStore({ state: { currentConfig: serverVpn } });
    await store.getState().connect();
    host.engine.running = false;
    expect(await store.getState().checkVpnHealth()).toBe(false);
    expect(store.getState()).toMatchObject({ isConnected: false, outsideTrafficBlocked: true, vpnError: 'VPN процесс остановился' });
    host.engine.failures = ['sing-box crashed. Log: y'];
    const retry = store.getState().connect();
    expect(store.getState()).toMatchObject({ isConnecting: true, outsideTrafficBlocked: true });
    expect(await retry).toBe(false);
    expect(store.getState()).toMatchObject({ isConnecting: false, outsideTrafficBlocked: true, vpnError: 'sing-box crashed. Log: y' });
    expect(await store.getState().disconnect()).toBe(true);
    expect(store.getState()).toMatchObject({ outsideTrafficBlocked: false, vpnError: null });
    expect(vpnCommands(host.calls).at(-1)).toBe('disconnect_vpn');
  });
});
