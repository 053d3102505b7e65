// The client store: every field the screens read and every action they call. Framework-free;
// views bind to it with zustand's `useStore(clientStore, selector)`. The only module that knows
// all the actions.
import { createStore } from 'zustand/vanilla';
import { persist } from 'zustand/middleware';
import { host as pageHost, type Host } from './host';
import { keptRecordOptions, pageStorage } from './persist';
import * as account from './account';
import * as subscription from './subscription';
import { refreshConfig } from './refresh';
import * as connection from './connection';
import { createMarks, defaultClientState, type ClientStore, type ClientStoreApi, type ModelContext } from './state';

export type { ClientState, ClientStore, ClientStoreApi } from './state';

// Plans, payments, Telegram linking and the account forms serve only views that come as scripts of
// their own; so do these modules, fetched when one of their actions is first called.
let payments: Promise<typeof import('./payments')> | undefined;
let accountForms: Promise<typeof import('./accountForms')> | undefined;
const loadPayments = () => (payments ??= import('./payments'));
const loadAccountForms = () => (accountForms ??= import('./accountForms'));

export interface ClientStoreOptions {
  host?: Host;
  /** Where the kept record lives; null keeps the store in memory only. */
  storage?: Storage | null;
}

/** A new store, loaded synchronously from the kept record. */
export function createClientStore(options: ClientStoreOptions = {}): ClientStoreApi {
  const host = options.host ?? pageHost;
  const storage = options.storage === undefined ? pageStorage() : options.storage;
  const marks = createMarks();
  const api = createStore<ClientStore>()(
    persist(
      (set, get) => {
        const ctx: ModelContext = { host, marks, get, set: (update) => set(update) };
        /** An action of a module that comes later: it runs once the module is in. */
        const later =
          <M>(load: () => Promise<M>) =>
          <A extends unknown[], R>(pick: (module: M) => (ctx: ModelContext, ...args: A) => Promise<R>) =>
          (...args: A) =>
            load().then((loaded) => pick(loaded)(ctx, ...args));
        const fromAccountForms = later(loadAccountForms);
        const fromPayments = later(loadPayments);
        return {
          ...defaultClientState,
          login: (email, password) => account.login(ctx, email, password),
          loginTelegram: (name, code) => account.loginTelegram(ctx, name, code),
          register: fromAccountForms((module) => module.register),
          resendVerification: fromAccountForms((module) => module.resendVerification),
          forgotPassword: fromAccountForms((module) => module.forgotPassword),
          changePassword: fromAccountForms((module) => module.changePassword),
          logout: () => account.logout(ctx),
          checkAuth: () => account.checkAuth(ctx),
          setCustomVlessLink: (link) => set({ customVlessLink: link }),
          setAutoConnect: (enabled) => set({ autoConnect: enabled }),
          setBlockOutsideTunnel: (enabled) => set({ blockOutsideTunnel: enabled }),
          fetchSubscriptionInfo: () => subscription.fetchSubscriptionInfo(ctx),
          fetchBestConfig: () => subscription.fetchBestConfig(ctx),
          fetchStatus: () => subscription.fetchStatus(ctx),
          refreshConfig: () => refreshConfig(ctx),
          connect: () => connection.connect(ctx),
          disconnect: () => connection.disconnect(ctx),
          checkVpnHealth: () => connection.checkVpnHealth(ctx),
          notifyConnection: (event) => connection.notifyConnection(ctx, event),
          fetchPlans: fromPayments((module) => module.fetchPlans),
          fetchPaymentMethods: fromPayments((module) => module.fetchPaymentMethods),
          createPayment: fromPayments((module) => module.createPayment),
          checkPaymentStatus: fromPayments((module) => module.checkPaymentStatus),
          fetchTelegramProxy: fromPayments((module) => module.fetchTelegramProxy),
          checkTelegramLinked: fromPayments((module) => module.checkTelegramLinked),
          generateTelegramLink: fromPayments((module) => module.generateTelegramLink),
        };
      },
      keptRecordOptions(storage),
    ),
  );
  return Object.assign(api, { marks });
}

/** The page's one store. */
export const clientStore: ClientStoreApi = createClientStore();
