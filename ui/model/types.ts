// Records the page exchanges with the host and the account service, with the kinds their
// members must have when they come from outside.
import { jsonObject, loose, nonEmptyText, nullable, number, port, record, text } from './kinds';

/** One VLESS/REALITY server record, the argument of `connect_vpn`. Members in wire order. */
export interface VpnConfig {
  vless_link: string;
  server: string;
  /** null when a custom link carried no usable port; the host then refuses the record. */
  port: number | null;
  uuid: string;
  public_key: string;
  short_id: string;
  sni: string;
}

const vpnConfigShape = {
  vless_link: text,
  server: text,
  port: nullable(port),
  uuid: text,
  public_key: text,
  short_id: text,
  sni: text,
};

/** A kept record may hold a custom link's record without a port. */
export const keptVpnConfigKind = record<VpnConfig>(vpnConfigShape);
/** A server record from the service always has a port. */
export const serviceVpnConfigKind = record<VpnConfig>({ ...vpnConfigShape, port });

/** The answer of `fetch_api`: one HTTP exchange. */
export interface FetchResponse {
  status: number;
  body: string;
}

export const fetchResponseKind = record<FetchResponse>({ status: number, body: text });

/** The result of one service call. */
export interface ApiResult {
  ok: boolean;
  status: number;
  /** The body parsed as JSON, or the body text itself when it is not JSON. */
  data: unknown;
}

/** What the account and payment actions hand back to the screens; they never throw. */
export interface ActionResult {
  success: boolean;
  error?: string;
  message?: string;
  payLink?: string;
  paymentId?: string | number;
}

export interface User {
  id: number;
  email: string;
  name: string | null;
}

export const userKind = record<User>({ id: number, email: text, name: nullable(text) });

/**
 * The subscription, kept whole as the service sent it: members may be missing or null, but the
 * ones the screens read are never of another kind.
 */
export interface Subscription {
  status?: string | null;
  plan?: string | null;
  expires_at?: string | null;
  days_remaining?: number | null;
  traffic_used_gb?: number | null;
  traffic_limit_gb?: number | null;
  device_limit?: number | null;
}

export const subscriptionKind = record<Subscription>({
  status: loose(text),
  plan: loose(text),
  expires_at: loose(text),
  days_remaining: loose(number),
  traffic_used_gb: loose(number),
  traffic_limit_gb: loose(number),
  device_limit: loose(number),
});

/** The reply of POST /client/auth and the members of it the client reads. */
export const signInReplyKind = record<{
  token: string;
  user: { id: number; email: string; name?: string | null };
  subscription_url?: string | null;
}>({
  token: nonEmptyText,
  user: record({ id: number, email: text, name: loose(text) }),
  subscription_url: loose(text),
});

/** The subscription document (the subscription URL + "info"). */
export interface SubscriptionInfo {
  user: { email: string; name?: string | null };
  subscription: Subscription;
  update_interval_seconds?: number | null;
  /** The server record; only one with a non-empty `vless_link` is used. */
  vpn?: Record<string, unknown> | null;
  singbox_config?: Record<string, unknown> | null;
}

export const subscriptionInfoKind = record<SubscriptionInfo>({
  user: record({ email: text, name: loose(text) }),
  subscription: subscriptionKind,
  update_interval_seconds: loose(number),
  vpn: loose(jsonObject),
  singbox_config: loose(jsonObject),
});

/** The reply of GET /client/best-config when it carries a configuration. */
export const bestConfigKind = record<{
  success: true;
  config: VpnConfig;
  server_name?: string | null;
  subscription_url?: string | null;
  singbox_config?: Record<string, unknown> | null;
}>({
  success: { name: 'true', problem: (value) => (value === true ? null : 'is not true') },
  config: serviceVpnConfigKind,
  server_name: loose(text),
  subscription_url: loose(text),
  singbox_config: loose(jsonObject),
});

export interface Plan {
  id: string;
  name: string;
  price: number;
  duration_days: number;
  device_limit: number;
  is_current: boolean;
}

export interface PaymentMethod {
  id: string | number;
  type: string;
  description: string;
}

export interface PaymentStatus {
  status: string;
  /** Missing counts as false: the outcome is final. */
  retry?: boolean;
}

export interface TelegramProxyInfo {
  available: boolean;
  tg_link?: string | null;
  tme_link?: string | null;
}

export interface TelegramLinkState {
  linked: boolean;
  telegram_username?: string | null;
}
