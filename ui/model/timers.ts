// The root's timers, free of any view framework: the start-up sign-in check, the automatic
// connection, the refresh timer and the health poll with its early-crash retry.
import { DEFAULT_UPDATE_INTERVAL_SECONDS, type ClientState, type ClientStoreApi } from './state';

export const HEALTH_POLL_MS = 5000;
export const EARLY_CRASH_WINDOW_MS = 60_000;
/** The longest delay a page timer can wait (2^31 - 1 ms, about 24.8 days). */
export const LONGEST_TIMER_MS = 2_147_483_647;

/** The refresh period: a non-positive or unusable interval means the default; longer ones are clamped. */
export function refreshPeriodMs(updateIntervalSeconds: number): number {
  const seconds =
    Number.isFinite(updateIntervalSeconds) && updateIntervalSeconds > 0 ? updateIntervalSeconds : DEFAULT_UPDATE_INTERVAL_SECONDS;
  return Math.min(seconds * 1000, LONGEST_TIMER_MS);
}

const checkedStores = new WeakSet<ClientStoreApi>();

/** Starts the timers on `store`; returns the function that stops them. */
export function startRootTimers(store: ClientStoreApi, now: () => number = Date.now): () => void {
  let autoConnectAttempted = false;
  let refreshTimer: ReturnType<typeof setInterval> | undefined;
  let healthTimer: ReturnType<typeof setInterval> | undefined;
  let connectedAt = 0;
  let retried = false;

  const maybeAutoConnect = (state: ClientState) => {
    if (!state.isAuthenticated || !state.autoConnect || autoConnectAttempted) return;
    if (state.isConnected || state.isConnecting) return;
    autoConnectAttempted = true;
    console.info('[VPN] Auto-connect');
    void store.getState().connect();
  };

  const restartRefreshTimer = (state: ClientState) => {
    clearInterval(refreshTimer);
    refreshTimer = undefined;
    if (!state.isAuthenticated || !state.subscriptionUrl) return;
    refreshTimer = setInterval(() => {
      const current = store.getState();
      if (!current.subscriptionUrl) return;
      current.refreshConfig().catch((failure: unknown) => console.warn('[Config] Refresh failed:', failure));
    }, refreshPeriodMs(state.updateIntervalSeconds));
  };

  const healthCheck = async () => {
    // A stop asked for while the check was on its way (disconnect, sign-out) is no crash to retry.
    const stops = store.marks.stops.note();
    const alive = await store.getState().checkVpnHealth();
    if (!stops.current) return;
    if (alive || connectedAt <= 0) return;
    const current = store.getState();
    if (retried || now() - connectedAt >= EARLY_CRASH_WINDOW_MS) {
      void current.notifyConnection('dropped');
      return;
    }
    retried = true;
    console.info('[VPN] Process died within 60s, auto-retrying...');
    void current.notifyConnection('reconnecting');
    const retryStops = store.marks.stops.note();
    const connected = await current.connect();
    // A stop or sign-out during the retry is the user's own doing: nothing to tell.
    if (retryStops.current) void store.getState().notifyConnection(connected ? 'restored' : 'failed');
  };

  const startHealthPoll = () => {
    connectedAt = now();
    retried = false;
    clearInterval(healthTimer);
    healthTimer = setInterval(() => void healthCheck(), HEALTH_POLL_MS);
  };

  const stopHealthPoll = () => {
    clearInterval(healthTimer);
    healthTimer = undefined;
  };

  const unsubscribe = store.subscribe((state, previous) => {
    if (state.isAuthenticated !== previous.isAuthenticated && !state.isAuthenticated) autoConnectAttempted = false;
    if (
      state.isAuthenticated !== previous.isAuthenticated ||
      state.subscriptionUrl !== previous.subscriptionUrl ||
      state.updateIntervalSeconds !== previous.updateIntervalSeconds
    ) {
      restartRefreshTimer(state);
    }
    if (state.isConnected !== previous.isConnected) {
      if (state.isConnected) startHealthPoll();
      else stopHealthPoll();
    }
    if (
      state.isAuthenticated !== previous.isAuthenticated ||
      state.autoConnect !== previous.autoConnect ||
      state.isConnected !== previous.isConnected ||
      state.isConnecting !== previous.isConnecting
    ) {
      maybeAutoConnect(state);
    }
  });

  const initial = store.getState();
  restartRefreshTimer(initial);
  if (initial.isConnected) startHealthPoll();
  maybeAutoConnect(initial);
  if (!checkedStores.has(store)) {
    // Once per page, even when a view framework mounts the root twice.
    checkedStores.add(store);
    void initial.checkAuth();
  }

  return () => {
    unsubscribe();
    clearInterval(refreshTimer);
    stopHealthPoll();
  };
}
