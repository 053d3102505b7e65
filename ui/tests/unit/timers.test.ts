import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { refreshPeriodMs, startRootTimers } from '../../model/timers';
import { DOCUMENT_URL, SUBSCRIPTION_URL, makeStore, serverVpn, subscriptionDocument } from './fake_host';

const connects = (calls: { cmd: string }[]) => calls.filter((c) => c.cmd === 'connect_vpn').length;

describe('root timers', () => {
  let stops: (() => void)[] = [];
  const start = (fixture: ReturnType<typeof makeStore>) => {
    stops.push(startRootTimers(fixture.store));
    return fixture;
  };

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-12-15T10:00:00Z'));
  });
  afterEach(() => {
    stops.forEach((stop) => stop());
    stops = [];
    vi.useRealTimers();
  });

  describe('health poll', () => {
    const connected = () => {
      const fixture = start(makeStore({ state: { currentConfig: serverVpn } }));
      return fixture;
    };

    it('retries once when sing-box exits 30 s after connecting', async () => {
      const { host, store } = connected();
      await store.getState().connect();
      expect(connects(host.calls)).toBe(1);
      await vi.advanceTimersByTimeAsync(25_000);
      host.engine.running = false; // sing-box exits
      await vi.advanceTimersByTimeAsync(5_000);
      expect(vi.mocked(console.info)).toHaveBeenCalledWith('[VPN] Process died within 60s, auto-retrying...');
      expect(connects(host.calls)).toBe(2);
      expect(store.getState().isConnected).toBe(true);
      expect(host.notices).toEqual(['reconnecting', 'restored']);
    });

    it('does not retry when sing-box exits 90 s after connecting', async () => {
      const { host, store } = connected();
      await store.getState().connect();
      await vi.advanceTimersByTimeAsync(85_000);
      host.engine.running = false;
      await vi.advanceTimersByTimeAsync(5_000);
      expect(store.getState()).toMatchObject({ isConnected: false, vpnError: 'VPN процесс остановился' });
      expect(connects(host.calls)).toBe(1);
      expect(host.notices).toEqual(['dropped']);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(host.commands('get_vpn_status')).toHaveLength(18); // the poll stopped with the connection
      expect(host.notices).toEqual(['dropped']);
    });

    it('retries only once when the retry itself fails', async () => {
      const { host, store } = connected();
      await store.getState().connect();
      await vi.advanceTimersByTimeAsync(10_000);
      host.engine.running = false;
      host.engine.failures = ['sing-box crashed. Log: x'];
      await vi.advanceTimersByTimeAsync(5_000);
      expect(connects(host.calls)).toBe(2);
      expect(store.getState()).toMatchObject({ isConnected: false, vpnError: 'sing-box crashed. Log: x' });
      await vi.advanceTimersByTimeAsync(60_000);
      expect(connects(host.calls)).toBe(2);
      expect(host.notices).toEqual(['reconnecting', 'failed']);
    });

    it('gives each successful retry its own retry', async () => {
      const { host, store } = connected();
      await store.getState().connect();
      for (let round = 0; round < 2; round++) {
        await vi.advanceTimersByTimeAsync(5_000);
        host.engine.running = false;
        await vi.advanceTimersByTimeAsync(5_000);
      }
      expect(connects(host.calls)).toBe(3);
    });

    it('polls every 5 s only while connected, the first check 5 s after connecting', async () => {
      const { host, store } = connected();
      await vi.advanceTimersByTimeAsync(20_000);
      expect(host.commands('get_vpn_status')).toHaveLength(0);
      await store.getState().connect();
      await vi.advanceTimersByTimeAsync(4_999);
      expect(host.commands('get_vpn_status')).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(1);
      expect(host.commands('get_vpn_status')).toHaveLength(1);
      await store.getState().disconnect();
      await vi.advanceTimersByTimeAsync(30_000);
      expect(host.commands('get_vpn_status')).toHaveLength(1);
      expect(host.notices).toEqual([]); // the user's own disconnect tells nothing
    });
  });

  describe('auto-connect', () => {
    it('connects once per signed-in period, and again after signing out and in', async () => {
      const { host, store } = start(makeStore({ state: { autoConnect: true, currentConfig: serverVpn } }));
      expect(connects(host.calls)).toBe(0);
      store.setState({ isAuthenticated: true });
      await vi.advanceTimersByTimeAsync(0);
      expect(connects(host.calls)).toBe(1);
      await store.getState().disconnect();
      store.setState({ autoConnect: false });
      store.setState({ autoConnect: true });
      await vi.advanceTimersByTimeAsync(0);
      expect(connects(host.calls)).toBe(1);

      store.setState({ isAuthenticated: false });
      store.setState({ isAuthenticated: true, currentConfig: serverVpn });
      await vi.advanceTimersByTimeAsync(0);
      expect(connects(host.calls)).toBe(2);
    });

    it('counts a failed attempt as the one attempt', async () => {
      const { host, store } = start(makeStore({ state: { autoConnect: true } }));
      store.setState({ isAuthenticated: true });
      await vi.advanceTimersByTimeAsync(0);
      expect(store.getState().vpnError).toBe('Нет конфигурации VPN');
      store.setState({ currentConfig: serverVpn });
      await vi.advanceTimersByTimeAsync(0);
      expect(connects(host.calls)).toBe(0);
    });

    it('starts at once when switched on while signed in and disconnected', async () => {
      const { host, store } = start(makeStore({ state: { isAuthenticated: true, currentConfig: serverVpn } }));
      expect(connects(host.calls)).toBe(0);
      store.getState().setAutoConnect(true);
      await vi.advanceTimersByTimeAsync(0);
      expect(connects(host.calls)).toBe(1);
    });

    it('waits while a connect is under way', async () => {
      const { host, store } = start(makeStore({ state: { isAuthenticated: true, isConnecting: true, currentConfig: serverVpn } }));
      store.getState().setAutoConnect(true);
      await vi.advanceTimersByTimeAsync(0);
      expect(connects(host.calls)).toBe(0);
    });
  });

  describe('start-up check and refresh timer', () => {
    const signedInRecord = JSON.stringify({ state: { token: 'T', subscriptionUrl: SUBSCRIPTION_URL }, version: 0 });

    it('checks the stored sign-in once and refreshes one full period later', async () => {
      const fixture = makeStore({ record: signedInRecord });
      fixture.host.reply('GET', DOCUMENT_URL, { status: 200, body: subscriptionDocument({ update_interval_seconds: 600 }) });
      start(fixture);
      stops.push(startRootTimers(fixture.store)); // a second mount does not check again
      await vi.advanceTimersByTimeAsync(0);
      expect(fixture.store.getState()).toMatchObject({ isAuthenticated: true, updateIntervalSeconds: 600 });
      expect(fixture.host.fetches).toHaveLength(1);
      stops.pop()!();

      await vi.advanceTimersByTimeAsync(599_999);
      expect(fixture.host.fetches).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(fixture.host.fetches).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(600_000);
      expect(fixture.host.fetches).toHaveLength(3);
    });

    it('restarts with a full period when the interval changes, and stops on sign-out', async () => {
      const fixture = start(makeStore({ state: { isAuthenticated: true, subscriptionUrl: SUBSCRIPTION_URL } }));
      fixture.host.reply('GET', DOCUMENT_URL, { reject: 'offline' });
      await vi.advanceTimersByTimeAsync(3_000_000);
      const refreshes = () => fixture.host.fetches.length - 1; // the first is the start-up check
      expect(refreshes()).toBe(0);
      fixture.store.setState({ updateIntervalSeconds: 1000 });
      await vi.advanceTimersByTimeAsync(999_999);
      expect(refreshes()).toBe(0);
      await vi.advanceTimersByTimeAsync(1);
      expect(refreshes()).toBe(1);
      fixture.store.setState({ isAuthenticated: false });
      await vi.advanceTimersByTimeAsync(10_000_000);
      expect(refreshes()).toBe(1);
    });

    it('does not run without a subscription URL', async () => {
      const fixture = start(makeStore({ state: { isAuthenticated: true } }));
      await vi.advanceTimersByTimeAsync(7_200_000);
      expect(fixture.host.calls).toEqual([]);
    });

    it.each([
      [600, 600_000],
      [0, 3_600_000],
      [-30, 3_600_000],
      [Number.NaN, 3_600_000],
      [10_000_000, 2_147_483_647],
    ])('period for %d s is %d ms', (seconds, ms) => {
      expect(refreshPeriodMs(seconds)).toBe(ms);
    });
  });
});
