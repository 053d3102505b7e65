// Subscription and configuration: the subscription document, the token fallbacks, and the
// periodic refresh that reconnects on a changed configuration.
import { apiGetUrl, apiRequest, isRecord, replyMember } from './api';
import { configHash } from './hash';
import { DEFAULT_UPDATE_INTERVAL_SECONDS, type ClientState, type ModelContext } from './store';
import type { Subscription, SubscriptionInfo, VpnConfig } from './types';
import { serverNameFromLink, shortServerName } from './vless';

export const RECONNECT_PAUSE_MS = 500;

export interface SubscriptionOutcome {
  document: SubscriptionInfo | null;
  /** True when nothing came because the request itself failed (no reply at all). */
  requestFailed: boolean;
}

const nothing = (requestFailed = false): SubscriptionOutcome => ({ document: null, requestFailed });

export function subscriptionDocumentUrl(subscriptionUrl: string): string {
  return subscriptionUrl + (subscriptionUrl.endsWith('/') ? 'info' : '/info');
}

/** The seven server record members, in wire order. */
function vpnConfigOf(source: Record<string, unknown>): VpnConfig {
  return {
    vless_link: source.vless_link as string,
    server: source.server as string,
    port: source.port as number,
    uuid: source.uuid as string,
    public_key: source.public_key as string,
    short_id: source.short_id as string,
    sni: source.sni as string,
  };
}

/** The cache fields for a configuration the service sent, if it sent one. */
function cachedConfigUpdate(singboxConfig: unknown): Partial<ClientState> {
  if (!isRecord(singboxConfig)) return {};
  const text = JSON.stringify(singboxConfig);
  return { cachedSingboxConfig: text, lastConfigHash: configHash(text) };
}

export async function loadSubscriptionInfo(ctx: ModelContext): Promise<SubscriptionOutcome> {
  const { subscriptionUrl } = ctx.get();
  if (!subscriptionUrl) return nothing();
  let reply;
  try {
    reply = await apiGetUrl(ctx.host, subscriptionDocumentUrl(subscriptionUrl));
  } catch (failure) {
    console.warn('[Config] Subscription request failed:', failure);
    return nothing(true);
  }
  if (!reply.ok) {
    console.warn('[Config] Subscription document refused with status', reply.status);
    return nothing();
  }
  const document = reply.data;
  if (!isRecord(document) || !isRecord(document.user) || !isRecord(document.subscription)) {
    console.warn('[Config] Unusable subscription document');
    return nothing();
  }
  const info = document as SubscriptionInfo;
  ctx.set({
    user: { id: 0, email: info.user.email, name: info.user.name ?? null },
    subscription: info.subscription,
    updateIntervalSeconds:
      typeof info.update_interval_seconds === 'number' && info.update_interval_seconds !== 0
        ? info.update_interval_seconds
        : DEFAULT_UPDATE_INTERVAL_SECONDS,
  });
  const vpn = info.vpn;
  if (info.subscription.status === 'active' && isRecord(vpn) && typeof vpn.vless_link === 'string' && vpn.vless_link) {
    ctx.set({
      currentConfig: vpnConfigOf(vpn),
      serverName: serverNameFromLink(vpn.vless_link, String(vpn.server ?? '')),
    });
  }
  const cache = cachedConfigUpdate(info.singbox_config);
  if (cache.cachedSingboxConfig) {
    ctx.set(cache);
    console.info('[Config] Cached server config, hash', cache.lastConfigHash);
  }
  return { document: info, requestFailed: false };
}

export async function fetchBestConfig(ctx: ModelContext): Promise<boolean> {
  const { token } = ctx.get();
  if (!token) return false;
  try {
    const reply = await apiRequest(ctx.host, 'GET', '/client/best-config', token);
    const config = replyMember(reply.data, 'config');
    if (!reply.ok || replyMember(reply.data, 'success') !== true || !isRecord(config)) return false;
    const serverName = replyMember(reply.data, 'server_name');
    const subscriptionUrl = replyMember(reply.data, 'subscription_url');
    const update: Partial<ClientState> = {
      currentConfig: vpnConfigOf(config),
      serverName: shortServerName(typeof serverName === 'string' && serverName ? serverName : String(config.server ?? '')),
      ...(typeof subscriptionUrl === 'string' && subscriptionUrl ? { subscriptionUrl } : {}),
      ...cachedConfigUpdate(replyMember(reply.data, 'singbox_config')),
    };
    ctx.set(update);
    return true;
  } catch (failure) {
    console.warn('[Config] Best config request failed:', failure);
    return false;
  }
}

export async function fetchStatus(ctx: ModelContext): Promise<Subscription | null> {
  const { token } = ctx.get();
  if (!token) return null;
  try {
    const reply = await apiRequest(ctx.host, 'GET', '/client/status', token);
    if (!reply.ok || !isRecord(reply.data)) return null;
    const data = reply.data;
    const subscription: Subscription = {
      status: data.status as string,
      plan: data.plan as string,
      expires_at: data.expires_at as string,
      days_remaining: data.days_remaining as number,
      traffic_used_gb: data.traffic_used_gb as number,
      traffic_limit_gb: data.traffic_limit_gb as number,
      device_limit: data.device_limit as number,
    };
    ctx.set({ subscription });
    return subscription;
  } catch (failure) {
    console.warn('[Config] Status request failed:', failure);
    return null;
  }
}

export const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Applies what the service says now: disconnect on an ended subscription, reconnect on a new configuration. */
export async function refreshConfig(ctx: ModelContext): Promise<boolean> {
  const { lastConfigHash: oldHash, isConnected: wasConnected } = ctx.get();
  const document = await ctx.get().fetchSubscriptionInfo();
  if (!document) return false;
  if (document.subscription.status !== 'active') {
    if (wasConnected) await ctx.get().disconnect();
    return true;
  }
  const newHash = ctx.get().lastConfigHash;
  if (oldHash && newHash && oldHash !== newHash) {
    console.info('[Config] Server config changed');
    if (wasConnected) {
      await ctx.get().disconnect();
      await pause(RECONNECT_PAUSE_MS);
      await ctx.get().connect();
    }
    return true;
  }
  return false;
}
