import { useEffect } from 'react';
import { clientStore, type ClientStoreApi } from '../model/store';
import { startRootTimers } from '../model/timers';

/** Runs the client's timers for as long as the root is mounted. */
export function useRootTimers(store: ClientStoreApi = clientStore): void {
  useEffect(() => startRootTimers(store), [store]);
}
