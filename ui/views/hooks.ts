// Views read the client store only through this hook; actions come from `actions()`.
import { useStore } from 'zustand';
import { clientStore, type ClientStore } from '../model/store';

export function useClient<T>(selector: (state: ClientStore) => T): T {
  return useStore(clientStore, selector);
}

/** The store's actions (stable functions) for event handlers. */
export const actions = (): ClientStore => clientStore.getState();
