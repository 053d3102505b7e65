// The kept record "korven-storage": the part of the store that survives a restart.
import type { PersistOptions, PersistStorage, StorageValue } from 'zustand/middleware';
import { boolean, is, isRecord, nullable, text, type Kind } from './kinds';
import type { ClientState, ClientStore } from './state';
import { keptVpnConfigKind, subscriptionKind, userKind } from './types';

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
  'blockOutsideTunnel',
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
      if (!isRecord(record)) return null;
      const { version } = record;
      if (typeof version === 'number' && version !== KEPT_RECORD_VERSION) return null;
      // Each kept field is checked by kind when it is laid over the defaults (mergeKeptState).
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

/** What each kept field may hold when it is read back; anything else falls back to the default. */
export const KEPT_FIELD_KINDS: { [F in KeptField]: Kind<ClientState[F]> } = {
  token: nullable(text),
  user: nullable(userKind),
  subscription: nullable(subscriptionKind),
  subscriptionUrl: nullable(text),
  cachedSingboxConfig: nullable(text),
  lastConfigHash: nullable(text),
  // A custom link without a usable port is kept with `port: null`; the engine refuses it later.
  currentConfig: nullable(keptVpnConfigKind),
  serverName: nullable(text),
  customVlessLink: nullable(text),
  autoConnect: boolean,
  // Records written before this choice existed lack it and keep the default (blocked).
  blockOutsideTunnel: boolean,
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
    const kind: Kind<unknown> = KEPT_FIELD_KINDS[field];
    if (is(kind, value)) {
      Object.assign(merged, { [field]: value });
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
