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
// their own; so do these modules, asked for at start alongside them.
const payments = import('./payments');
const accountForms = import('./accountForms');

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
        return {
          ...defaultClientState,
          login: (email, password) => account.login(ctx, email, password),
          loginTelegram: (name, code) => account.loginTelegram(ctx, name, code),
          register: (email, password, name) => accountForms.then((module) => module.register(ctx, email, password, name)),
          resendVerification: (email) => accountForms.then((module) => module.resendVerification(ctx, email)),
          forgotPassword: (email) => accountForms.then((module) => module.forgotPassword(ctx, email)),
          changePassword: (current, next) => accountForms.then((module) => module.changePassword(ctx, current, next)),
          logout: () => account.logout(ctx),
          checkAuth: () => account.checkAuth(ctx),
          setCustomVlessLink: (link) => set({ customVlessLink: link }),
          setAutoConnect: (enabled) => set({ autoConnect: enabled }),
          fetchSubscriptionInfo: () => subscription.fetchSubscriptionInfo(ctx),
          fetchBestConfig: () => subscription.fetchBestConfig(ctx),
          fetchStatus: () => subscription.fetchStatus(ctx),
          refreshConfig: () => refreshConfig(ctx),
          connect: () => connection.connect(ctx),
          disconnect: () => connection.disconnect(ctx),
          checkVpnHealth: () => connection.checkVpnHealth(ctx),
          fetchPlans: () => payments.then((module) => module.fetchPlans(ctx)),
          fetchPaymentMethods: (planId) => payments.then((module) => module.fetchPaymentMethods(ctx, planId)),
          createPayment: (planId, methodId) => payments.then((module) => module.createPayment(ctx, planId, methodId)),
          checkPaymentStatus: (paymentId) => payments.then((module) => module.checkPaymentStatus(ctx, paymentId)),
          fetchTelegramProxy: () => payments.then((module) => module.fetchTelegramProxy(ctx)),
          checkTelegramLinked: () => payments.then((module) => module.checkTelegramLinked(ctx)),
          generateTelegramLink: () => payments.then((module) => module.generateTelegramLink(ctx)),
        };
      },
      keptRecordOptions(storage),
    ),
  );
  return Object.assign(api, { marks });
}

/** The page's one store. */
export const clientStore: ClientStoreApi = createClientStore();
