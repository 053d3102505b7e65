import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useRootTimers } from '../../hooks/useRootTimers';
import { KEPT_RECORD_NAME } from '../../model/persist';
import { makeStore, serverVpn } from './fake_host';

describe('page start', () => {
  afterEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  it("loads the page's store from local storage synchronously on import", async () => {
    localStorage.setItem(KEPT_RECORD_NAME, JSON.stringify({ state: { token: 'T', serverName: 'Germany', autoConnect: true }, version: 0 }));
    vi.resetModules();
    const { clientStore } = await import('../../model/store');
    expect(clientStore.getState()).toMatchObject({ token: 'T', serverName: 'Germany', autoConnect: true, isAuthenticated: false });
    clientStore.getState().setCustomVlessLink('vless://a@b:1');
    expect(JSON.parse(localStorage.getItem(KEPT_RECORD_NAME)!).state.customVlessLink).toBe('vless://a@b:1');
  });
});

describe('useRootTimers', () => {
  afterEach(() => vi.useRealTimers());

  it('runs the timers while mounted and stops them on unmount', async () => {
    vi.useFakeTimers();
    const { host, store } = makeStore({ state: { currentConfig: serverVpn, token: 'T' } });
    host.reply('GET', '/client/status', { status: 401, body: {} });
    const root = renderHook(() => useRootTimers(store));
    await vi.advanceTimersByTimeAsync(0);
    expect(host.fetches.map((f) => f.url)).toEqual([expect.stringMatching(/\/client\/status$/)]);

    await store.getState().connect();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(host.commands('get_vpn_status')).toHaveLength(1);
    root.unmount();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(host.commands('get_vpn_status')).toHaveLength(1);
  });
});
