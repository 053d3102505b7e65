// The kept record "korven-storage": the part of the store that survives a restart.
import type { PersistOptions, PersistStorage, StorageValue } from 'zustand/middleware';
import { isRecord } from './api';
import type { ClientState, ClientStore } from './store';

export const KEPT_RECORD_NAME = 'korven-storage';
export const KEPT_RECORD_VERSION = 0;

/** The kept fields, in the order the record lists them. */
export const KEPT_FIELDS = [
  'token',
  'user',
  'subscription',
  'subscriptionUrl',
  'cachedSingboxConfig',
  'lastConfigHash',
  'currentConfig',
  'serverName',
  'customVlessLink',
  'autoConnect',
] as const satisfies readonly (keyof ClientState)[];

export type KeptField = (typeof KEPT_FIELDS)[number];
export type KeptState = Pick<ClientState, KeptField>;

export function keptState(state: ClientState): KeptState {
  const kept: Partial<Record<KeptField, unknown>> = {};
  for (const field of KEPT_FIELDS) kept[field] = state[field];
  return kept as KeptState;
}

/** The web view's local storage, or null when the page has none (or may not use it). */
export function pageStorage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

/**
 * Reads and writes the record as compact JSON text. A record that is not JSON or carries
 * another version is passed over as if absent; a refused write leaves the store in memory only.
 */
export function keptRecordStorage(storage: Storage | null): PersistStorage<KeptState> {
  return {
    getItem(name) {
      let text: string | null;
      try {
        text = storage ? storage.getItem(name) : null;
      } catch {
        return null;
      }
      if (text === null) return null;
      let record: unknown;
      try {
        record = JSON.parse(text);
      } catch {
        console.warn('[Auth] Ignoring a kept record that is not JSON');
        return null;
      }
      if (typeof record !== 'object' || record === null || Array.isArray(record)) return null;
      const { version } = record as { version?: unknown };
      if (typeof version === 'number' && version !== KEPT_RECORD_VERSION) return null;
      return record as StorageValue<KeptState>;
    },
    setItem(name, value) {
      try {
        storage?.setItem(name, JSON.stringify({ state: value.state, version: value.version }));
      } catch (error) {
        // Full or refused storage: the store goes on in memory.
        console.warn('[Auth] Could not write the kept record:', error);
      }
    },
    removeItem(name) {
      try {
        storage?.removeItem(name);
      } catch {
        // Nothing to clean up in memory-only mode.
      }
    },
  };
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isTextOrNull = (value: unknown) => value === null || isText(value);
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isPort = (value: unknown) => Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 65535;

const USER_CHECKS = { id: isNumber, email: isText, name: isTextOrNull };

// The subscription is kept whole as the service sent it, so members may be missing or null;
// the ones the screens read must not be of another kind.
const SUBSCRIPTION_MEMBER_CHECKS: Record<string, (value: unknown) => boolean> = {
  status: isText,
  plan: isText,
  expires_at: isText,
  days_remaining: isNumber,
  traffic_used_gb: isNumber,
  traffic_limit_gb: isNumber,
  device_limit: isNumber,
};

// A custom link without a usable port is kept with `port: null`; the engine refuses it later.
const SERVER_RECORD_CHECKS = {
  vless_link: isText,
  server: isText,
  port: (value: unknown) => value === null || isPort(value),
  uuid: isText,
  public_key: isText,
  short_id: isText,
  sni: isText,
};

const hasMembers = (value: unknown, checks: Record<string, (member: unknown) => boolean>) =>
  isRecord(value) && Object.entries(checks).every(([name, check]) => check(value[name]));

/** What each kept field may hold when it is read back; anything else falls back to the default. */
export const KEPT_FIELD_CHECKS: Record<KeptField, (value: unknown) => boolean> = {
  token: isTextOrNull,
  user: (value) => value === null || hasMembers(value, USER_CHECKS),
  subscription: (value) =>
    value === null ||
    (isRecord(value) &&
      Object.entries(SUBSCRIPTION_MEMBER_CHECKS).every(
        ([name, check]) => value[name] === undefined || value[name] === null || check(value[name]),
      )),
  subscriptionUrl: isTextOrNull,
  cachedSingboxConfig: isTextOrNull,
  lastConfigHash: isTextOrNull,
  currentConfig: (value) => value === null || hasMembers(value, SERVER_RECORD_CHECKS),
  serverName: isTextOrNull,
  customVlessLink: isTextOrNull,
  autoConnect: (value) => typeof value === 'boolean',
};

/**
 * Lays each stored kept field over the current value; anything else in the record is ignored.
 * A field of the wrong kind (a damaged or hand-edited record) keeps its default, alone.
 */
export function mergeKeptState(stored: unknown, current: ClientStore): ClientStore {
  if (!isRecord(stored)) return current;
  const merged: ClientStore = { ...current };
  for (const field of KEPT_FIELDS) {
    if (!Object.hasOwn(stored, field)) continue;
    const value = stored[field];
    if (KEPT_FIELD_CHECKS[field](value)) {
      (merged as unknown as Record<string, unknown>)[field] = value;
    } else {
      console.warn(`[Auth] Kept field "${field}" holds a value of the wrong kind; using its default`);
    }
  }
  return merged;
}

export function keptRecordOptions(storage: Storage | null): PersistOptions<ClientStore, KeptState> {
  return {
    name: KEPT_RECORD_NAME,
    version: KEPT_RECORD_VERSION,
    storage: keptRecordStorage(storage),
    partialize: keptState,
    merge: mergeKeptState,
  };
}
