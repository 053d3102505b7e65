// A stand-in host for model tests: records every command and answers the service calls from a
// table of replies, the VPN commands from a small engine model.
import type { CommandArgs, CommandName, CommandResult, Host, WindowOperation } from '../../model/host';
import { createClientStore, type ClientState, type ClientStoreApi } from '../../model/store';
import { KEPT_RECORD_NAME } from '../../model/persist';
import { settings } from '../../model/settings';

export type ServiceReply = { status: number; body?: unknown } | { reject: string };
type FetchArgs = CommandArgs<'fetch_api'>;
type ReplyFor = ServiceReply | ((request: FetchArgs) => ServiceReply);

export interface Call {
  cmd: CommandName;
  args: unknown;
}

export const apiUrl = (path: string) => settings.apiBaseUrl + path;

export class FakeHost implements Host {
  calls: Call[] = [];
  fetches: FetchArgs[] = [];
  windowOps: WindowOperation[] = [];
  /** Replies by "METHOD url"; a list is used up one reply per call, its last entry repeating. */
  private routes = new Map<string, ReplyFor[]>();
  /** Rejection texts for the next connect commands; undefined means success. */
  connectFailures: { connect_vpn?: string[]; connect_vpn_with_config?: string[] } = {};
  disconnectFailure: string | undefined;
  running = false;

  /** Sets the reply of a service call; a path starting with "/" is under the API base URL. */
  reply(method: string, pathOrUrl: string, ...replies: ReplyFor[]): this {
    const url = pathOrUrl.startsWith('/') ? apiUrl(pathOrUrl) : pathOrUrl;
    this.routes.set(`${method} ${url}`, replies);
    return this;
  }

  commands(cmd?: CommandName): Call[] {
    return cmd ? this.calls.filter((call) => call.cmd === cmd) : this.calls;
  }

  async invoke<C extends CommandName>(cmd: C, args: CommandArgs<C>): Promise<CommandResult<C>> {
    this.calls.push({ cmd, args });
    return (await this.answer(cmd, args)) as CommandResult<C>;
  }

  private async answer(cmd: CommandName, args: unknown): Promise<unknown> {
    switch (cmd) {
      case 'fetch_api':
        return this.fetch(args as FetchArgs);
      case 'connect_vpn':
      case 'connect_vpn_with_config': {
        const failure = this.connectFailures[cmd]?.shift();
        if (failure !== undefined) throw failure;
        this.running = true;
        return true;
      }
      case 'disconnect_vpn':
        if (this.disconnectFailure !== undefined) throw this.disconnectFailure;
        this.running = false;
        return true;
      case 'get_vpn_status':
        return this.running;
      case 'open_url_native':
        return null;
    }
  }

  private fetch(request: FetchArgs): unknown {
    this.fetches.push(request);
    const replies = this.routes.get(`${request.method} ${request.url}`);
    if (!replies || replies.length === 0) throw `no fake reply for ${request.method} ${request.url}`;
    const next = replies.length > 1 ? replies.shift()! : replies[0]!;
    const reply = typeof next === 'function' ? next(request) : next;
    if ('reject' in reply) throw reply.reject;
    const body = reply.body === undefined ? '' : typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body);
    return { status: reply.status, body };
  }

  async windowOperation(op: WindowOperation): Promise<void> {
    this.windowOps.push(op);
  }

  async openLink(): Promise<void> {}

  onFocusChanged(): () => void {
    return () => {};
  }
}

/** Local storage as a plain map, with an optional refusal of writes. */
export class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  refuseWrites = false;
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    if (this.refuseWrites) throw new DOMException('quota exceeded', 'QuotaExceededError');
    this.items.set(key, value);
  }
  get record(): string | null {
    return this.getItem(KEPT_RECORD_NAME);
  }
  get parsedRecord(): { state: Record<string, unknown>; version: number } {
    return JSON.parse(this.record ?? 'null');
  }
}

export interface Fixture {
  host: FakeHost;
  storage: MemoryStorage;
  store: ClientStoreApi;
}

/** A store over a fake host and memory storage, optionally starting from a kept record text. */
export function makeStore(options: { record?: string; state?: Partial<ClientState> } = {}): Fixture {
  const host = new FakeHost();
  const storage = new MemoryStorage();
  if (options.record !== undefined) storage.setItem(KEPT_RECORD_NAME, options.record);
  const store = createClientStore({ host, storage });
  if (options.state) store.setState(options.state);
  return { host, storage, store };
}

export const SUBSCRIPTION_URL = 'https://sub.example.test/s/abc';
export const DOCUMENT_URL = `${SUBSCRIPTION_URL}/info`;

export const activeSubscription = {
  status: 'active',
  plan: 'monthly',
  expires_at: '2027-01-15T12:00:00Z',
  days_remaining: 31,
  traffic_used_gb: 1.5,
  traffic_limit_gb: 100,
  device_limit: 3,
};

export const serverVpn = {
  vless_link: 'vless://u-1@de1.example.test:443?pbk=PK&sid=01#Germany-1',
  server: 'de1.example.test',
  port: 443,
  uuid: 'u-1',
  public_key: 'PK',
  short_id: '01',
  sni: 'www.example.test',
};

export function subscriptionDocument(overrides: Record<string, unknown> = {}) {
  return {
    user: { email: 'ann@example.test', name: 'Ann' },
    subscription: activeSubscription,
    update_interval_seconds: 600,
    vpn: serverVpn,
    singbox_config: { log: { level: 'warn' }, outbounds: [{ type: 'vless', tag: 'proxy' }] },
    ...overrides,
  };
}

/** Lets pending promise callbacks run (the fake host answers in microtasks). */
export const settle = async (rounds = 20) => {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
};
