// The subscription and the configuration from the service: the subscription document, and the
// token endpoints that stand in for it.
import { apiGetUrl, apiRequest } from './api';
import { configHash } from './hash';
import { read } from './kinds';
import { DEFAULT_UPDATE_INTERVAL_SECONDS, type ClientState, type ModelContext } from './state';
import {
  bestConfigKind,
  serviceVpnConfigKind,
  subscriptionInfoKind,
  subscriptionKind,
  type Subscription,
  type SubscriptionInfo,
  type VpnConfig,
} from './types';
import { serverNameFromLink, shortServerName } from './vless';

export interface SubscriptionOutcome {
  document: SubscriptionInfo | null;
  /** True when nothing came because the request itself failed (no reply at all). */
  requestFailed: boolean;
}

const nothing = (requestFailed = false): SubscriptionOutcome => ({ document: null, requestFailed });

export function subscriptionDocumentUrl(subscriptionUrl: string): string {
  return subscriptionUrl + (subscriptionUrl.endsWith('/') ? 'info' : '/info');
}

/** Only the seven record members, in wire order, whatever else the service sent with them. */
function vpnConfigOf(source: VpnConfig): VpnConfig {
  const { vless_link, server, port, uuid, public_key, short_id, sni } = source;
  return { vless_link, server, port, uuid, public_key, short_id, sni };
}

/** The cache fields for a configuration the service sent, if it sent one. */
function cachedConfigUpdate(singboxConfig: Record<string, unknown> | null | undefined): Partial<ClientState> {
  if (!singboxConfig) return {};
  const text = JSON.stringify(singboxConfig);
  return { cachedSingboxConfig: text, lastConfigHash: configHash(text) };
}

/** The document with everything it changes, or an Error saying why it is unusable. */
function readDocument(document: unknown): { info: SubscriptionInfo; update: Partial<ClientState> } | Error {
  const info = read(subscriptionInfoKind, document, 'subscription document');
  if (info instanceof Error) return info;
  const update: Partial<ClientState> = {
    user: { id: 0, email: info.user.email, name: info.user.name ?? null },
    // Kept whole, members the client does not read included.
    subscription: info.subscription,
    updateIntervalSeconds: info.update_interval_seconds || DEFAULT_UPDATE_INTERVAL_SECONDS,
  };
  const vpn = info.vpn;
  if (info.subscription.status === 'active' && vpn && typeof vpn.vless_link === 'string' && vpn.vless_link) {
    const record = read(serviceVpnConfigKind, vpn, 'server record');
    if (record instanceof Error) return record;
    update.currentConfig = vpnConfigOf(record);
    update.serverName = serverNameFromLink(record.vless_link, record.server);
  }
  return { info, update: { ...update, ...cachedConfigUpdate(info.singbox_config) } };
}

/** The subscription document; says apart when the request itself failed. */
export async function loadSubscriptionInfo(ctx: ModelContext): Promise<SubscriptionOutcome> {
  const { subscriptionUrl } = ctx.get();
  if (!subscriptionUrl) return nothing();
  const period = ctx.marks.signIn.note();
  let reply;
  try {
    reply = await apiGetUrl(ctx.host, subscriptionDocumentUrl(subscriptionUrl));
  } catch (failure) {
    console.warn('[Config] Subscription request failed:', failure);
    return nothing(true);
  }
  if (!period.current) return nothing();
  if (!reply.ok) {
    console.warn('[Config] Subscription document refused with status', reply.status);
    return nothing();
  }
  const document = readDocument(reply.data);
  if (document instanceof Error) {
    console.warn('[Config] Unusable subscription document:', document.message);
    return nothing();
  }
  ctx.set(document.update);
  if (document.update.lastConfigHash) console.info('[Config] Cached server config, hash', document.update.lastConfigHash);
  return { document: document.info, requestFailed: false };
}

export const fetchSubscriptionInfo = async (ctx: ModelContext) => (await loadSubscriptionInfo(ctx)).document;

export async function fetchBestConfig(ctx: ModelContext): Promise<boolean> {
  const { token } = ctx.get();
  if (!token) return false;
  const period = ctx.marks.signIn.note();
  try {
    const reply = await apiRequest(ctx.host, 'GET', '/client/best-config', token);
    if (!period.current || !reply.ok) return false;
    const best = read(bestConfigKind, reply.data, 'best-config reply');
    if (best instanceof Error) {
      console.warn('[Config] No best config:', best.message);
      return false;
    }
    ctx.set({
      currentConfig: vpnConfigOf(best.config),
      serverName: shortServerName(best.server_name || best.config.server),
      ...(best.subscription_url ? { subscriptionUrl: best.subscription_url } : {}),
      ...cachedConfigUpdate(best.singbox_config),
    });
    return true;
  } catch (failure) {
    console.warn('[Config] Best config request failed:', failure);
    return false;
  }
}

export async function fetchStatus(ctx: ModelContext): Promise<Subscription | null> {
  const { token } = ctx.get();
  if (!token) return null;
  const period = ctx.marks.signIn.note();
  try {
    const reply = await apiRequest(ctx.host, 'GET', '/client/status', token);
    if (!period.current || !reply.ok) return null;
    const status = read(subscriptionKind, reply.data, 'status reply');
    if (status instanceof Error) {
      console.warn('[Config] Unusable status:', status.message);
      return null;
    }
    // Only the subscription's own members; the rest of the reply is dropped.
    const { status: state, plan, expires_at, days_remaining, traffic_used_gb, traffic_limit_gb, device_limit } = status;
    const subscription: Subscription = { status: state, plan, expires_at, days_remaining, traffic_used_gb, traffic_limit_gb, device_limit };
    ctx.set({ subscription });
    return subscription;
  } catch (failure) {
    console.warn('[Config] Status request failed:', failure);
    return null;
  }
}
