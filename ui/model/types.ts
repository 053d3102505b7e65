// Records the page exchanges with the host and the account service.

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

/** The answer of `fetch_api`: one HTTP exchange. */
export interface FetchResponse {
  status: number;
  body: string;
}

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

export interface Subscription {
  status: string;
  plan: string;
  expires_at: string;
  days_remaining: number;
  traffic_used_gb?: number;
  traffic_limit_gb?: number;
  device_limit?: number;
  [member: string]: unknown;
}

export interface AuthResponse {
  token: string;
  user: { id: number; email: string; name: string | null };
  subscription_url?: string;
}

export interface SubscriptionInfo {
  user: { email: string; name: string | null };
  subscription: Subscription;
  update_interval_seconds?: number;
  vpn?: Partial<VpnConfig> | null;
  singbox_config?: unknown;
  [member: string]: unknown;
}

export interface BestConfigResponse {
  success: boolean;
  config: VpnConfig;
  server_name?: string;
  subscription_url?: string;
  singbox_config?: unknown;
}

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
  retry: boolean;
  [member: string]: unknown;
}

export interface TelegramProxyInfo {
  available: boolean;
  tg_link?: string;
  tme_link?: string;
}

export interface TelegramLinkState {
  linked: boolean;
  telegram_username: string | null;
}
