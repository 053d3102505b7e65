// Fixtures of the model tests: a store over the shared fake host (its service answering only the
// routes a test sets) and memory storage, and the service documents the tests send.
import { createClientStore, type ClientState, type ClientStoreApi } from '../../model/store';
import { KEPT_RECORD_NAME } from '../../model/persist';
import { settings } from '../../model/settings';
import { FakeHost } from '../fakes/fake_host';

export { FakeHost } from '../fakes/fake_host';

export const apiUrl = (path: string) => settings.apiBaseUrl + path;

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
  const host = new FakeHost({ account: false });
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
