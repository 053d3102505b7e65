// A stand-in account service answering the page's `fetch_api` calls, with state the tests change.
export interface ServiceRequest {
  method: string;
  /** Path under the API base (or the full path for other URLs), with its query. */
  path: string;
  url: string;
  headers: Record<string, string>;
  body: Record<string, unknown> | null;
}

export interface ServiceReply {
  status: number;
  /** JSON-encoded unless a text; none gives an empty body. */
  body?: unknown;
}

/** A reply, or the `fetch_api` command rejected with this text (no connection). */
export type ServiceAnswer = ServiceReply | { reject: string } | Handler;

export type Handler = (request: ServiceRequest) => ServiceReply | { reject: string } | Promise<ServiceReply | { reject: string }>;

const API_PREFIX = '/api/v1';
export const SUBSCRIPTION_URL = 'https://sub.korven.test/s/tok-1/';
export const HOUR = 3_600_000;
export const DAY = 24 * HOUR;

export const json = (status: number, body: unknown): ServiceReply => ({ status, body });

export interface FakeSubscription {
  status: string;
  plan: string;
  expires_at: string;
  days_remaining: number;
}

/** A subscription that ends `ms` after `now`, with the whole days the service would report. */
export function subscriptionEnding(ms: number, plan = 'monthly', now = Date.now()): FakeSubscription {
  return {
    status: 'active',
    plan,
    expires_at: new Date(now + ms).toISOString(),
    days_remaining: Math.max(0, Math.floor(ms / DAY)),
  };
}

export const PLANS = [
  { id: 'monthly', name: 'Месяц', price: 199, duration_days: 30, device_limit: 3, is_current: true },
  { id: 'quarterly', name: 'Полгода', price: 899, duration_days: 180, device_limit: 5, is_current: false },
  { id: 'yearly', name: 'Год', price: 1490, duration_days: 365, device_limit: 5, is_current: false },
];

export const METHODS = [
  { id: 11, type: 'card', description: 'Банковская карта' },
  { id: 12, type: 'crypto', description: 'Криптовалюта' },
];

export class FakeService {
  /** With the default account, every endpoint answers as a working service would; without, only routes set. */
  readonly account: boolean;
  email = 'anna@example.org';
  password = 'correct-horse';
  name: string | null = 'Анна';
  telegramCode = '123456';
  subscription: FakeSubscription | null = subscriptionEnding(20 * DAY + HOUR);
  serverName = 'Amsterdam';
  telegramLinked = false;
  telegramUsername: string | null = null;
  paymentStatuses: Array<{ status: string; retry: boolean }> = [];
  requests: ServiceRequest[] = [];
  private overrides = new Map<string, Handler>();

  constructor(options: { account?: boolean } = {}) {
    this.account = options.account ?? true;
  }

  /** Replaces the answer for "METHOD /path" (path without query matches any query). */
  on(route: string, handler: Handler | ServiceReply | { reject: string }): this {
    this.overrides.set(route, typeof handler === 'function' ? handler : () => handler);
    return this;
  }

  /**
   * Sets the answers of "METHOD path" ("/path" under the API, or a whole URL): a list is used up
   * one answer per call, its last entry repeating.
   */
  reply(method: string, pathOrUrl: string, ...answers: ServiceAnswer[]): this {
    const path = this.pathOf(pathOrUrl);
    const queue = [...answers];
    return this.on(`${method} ${path}`, (request) => {
      const next = queue.length > 1 ? queue.shift()! : queue[0]!;
      return typeof next === 'function' ? next(request) : next;
    });
  }

  /** The path a URL (or a path under the API) is routed by: without the API prefix, with the query. */
  pathOf(url: string): string {
    const parsed = new URL(url, 'https://api.test');
    const path = parsed.pathname.startsWith(API_PREFIX) ? parsed.pathname.slice(API_PREFIX.length) : parsed.pathname;
    return path + parsed.search;
  }

  calls(route: string): ServiceRequest[] {
    return this.requests.filter((r) => `${r.method} ${r.path}` === route || `${r.method} ${r.path.split('?')[0]}` === route);
  }

  /** The `fetch_api` answer; throws the rejection text of a `{ reject }` answer. */
  async answer(method: string, url: string, headers: Record<string, string> | null, bodyText: string | null) {
    const path = this.pathOf(url);
    let body: Record<string, unknown> | null;
    try {
      body = bodyText ? (JSON.parse(bodyText) as Record<string, unknown>) : null;
    } catch {
      body = null;
    }
    const request: ServiceRequest = { method, path, url, headers: headers ?? {}, body };
    this.requests.push(request);
    const route = `${method} ${path.split('?')[0]}`;
    const handler =
      this.overrides.get(`${method} ${path}`) ?? this.overrides.get(route) ?? (this.account ? this.defaultHandler(route) : undefined);
    if (!handler && !this.account) throw `no fake reply for ${method} ${url}`;
    const reply = handler ? await handler(request) : json(404, { detail: 'Not found' });
    if ('reject' in reply) throw reply.reject;
    const text = reply.body === undefined ? '' : typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body);
    return { status: reply.status, body: text };
  }

  private auth() {
    return {
      token: 'tok-1',
      user: { id: 7, email: this.email, name: this.name },
      subscription_url: SUBSCRIPTION_URL,
    };
  }

  private defaultHandler(route: string): Handler | undefined {
    const table: Record<string, Handler> = {
      'POST /client/auth': ({ body }) => {
        if (body?.telegram_username !== undefined) {
          return body.auth_code === this.telegramCode ? json(200, this.auth()) : json(401, { detail: 'Неверный код' });
        }
        return body?.email === this.email && body?.password === this.password
          ? json(200, this.auth())
          : json(401, { detail: 'Неверный email или пароль' });
      },
      'GET /s/tok-1/info': () =>
        json(200, {
          user: { email: this.email, name: this.name },
          subscription: this.subscription,
          update_interval_seconds: 3600,
          vpn: {
            vless_link: 'vless://u-1@203.0.113.5:443?pbk=K1&sid=ab#' + this.serverName,
            server: '203.0.113.5',
            port: 443,
            uuid: 'u-1',
            public_key: 'K1',
            short_id: 'ab',
            sni: 'www.example.com',
          },
          singbox_config: { outbounds: [{ type: 'vless', tag: 'proxy' }] },
        }),
      'GET /client/status': () => (this.subscription ? json(200, this.subscription) : json(404, { detail: 'none' })),
      'GET /client/best-config': () => json(404, { detail: 'none' }),
      'POST /web/register': () => json(200, { message: 'Письмо отправлено на почту' }),
      'POST /web/resend-verification': () => json(200, { message: 'Письмо отправлено' }),
      'POST /web/forgot-password': () => json(200, { message: 'Ссылка для сброса отправлена' }),
      'POST /web/login': ({ body }) =>
        body?.password === this.password ? json(200, { token: 'tok-pw' }) : json(401, { detail: 'Invalid password' }),
      'POST /web/change-password': () => json(200, { message: 'Пароль изменён' }),
      'POST /web/logout': () => json(200, {}),
      'GET /payment/plans': () => json(200, PLANS),
      'GET /payment/payment-methods': () => json(200, { methods: METHODS }),
      'POST /payment/create': () => json(200, { pay_link: 'https://pay.korven.test/p/55', payment_id: 55 }),
      'GET /payment/status/55': () => json(200, this.paymentStatuses.shift() ?? { status: 'pending', retry: true }),
      'GET /proxy/telegram': () =>
        json(200, { available: true, tg_link: 'tg://proxy?server=p.korven.test&port=443', tme_link: 'https://t.me/proxy?server=p' }),
      'GET /telegram/check-linked': () => json(200, { linked: this.telegramLinked, telegram_username: this.telegramUsername }),
      'POST /telegram/generate-link-token': () => json(200, { deep_link: 'https://t.me/korven_authbot?start=link-1' }),
    };
    return table[route];
  }
}
