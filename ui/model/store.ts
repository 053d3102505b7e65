// The client store: every field the screens read and every action they call. Framework-free;
// views bind to it with zustand's `useStore(clientStore, selector)`.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { persist } from 'zustand/middleware';
import { host as pageHost, type Host } from './host';
import { keptRecordOptions, pageStorage } from './persist';
import * as account from './account';
import * as refresh from './refresh';
import * as connection from './connection';
import * as payments from './payments';
import type {
  ActionResult,
  PaymentMethod,
  PaymentStatus,
  Plan,
  Subscription,
  SubscriptionInfo,
  TelegramLinkState,
  TelegramProxyInfo,
  User,
  VpnConfig,
} from './types';

export const DEFAULT_UPDATE_INTERVAL_SECONDS = 3600;

export interface ClientState {
  isAuthenticated: boolean;
  token: string | null;
  user: User | null;
  subscription: Subscription | null;
  subscriptionUrl: string | null;
  /** Compact JSON text of the service's sing-box configuration. */
  cachedSingboxConfig: string | null;
  lastConfigHash: string | null;
  updateIntervalSeconds: number;
  isConnected: boolean;
  isConnecting: boolean;
  vpnError: string | null;
  currentConfig: VpnConfig | null;
  serverName: string | null;
  customVlessLink: string | null;
  autoConnect: boolean;
  telegramLinked: boolean | null;
  telegramUsername: string | null;
  plans: Plan[];
  paymentMethods: PaymentMethod[];
}

export interface ClientActions {
  // Account
  login(email: string, password: string): Promise<ActionResult>;
  loginTelegram(telegramUsername: string, authCode: string): Promise<ActionResult>;
  register(email: string, password: string, name?: string | null): Promise<ActionResult>;
  resendVerification(email: string): Promise<ActionResult>;
  forgotPassword(email: string): Promise<ActionResult>;
  changePassword(currentPassword: string, newPassword: string): Promise<ActionResult>;
  logout(): Promise<void>;
  /** The start-up sign-in check; callers need not wait for it. */
  checkAuth(): Promise<void>;
  setCustomVlessLink(link: string | null): void;
  setAutoConnect(enabled: boolean): void;
  // Subscription and configuration
  fetchSubscriptionInfo(): Promise<SubscriptionInfo | null>;
  fetchBestConfig(): Promise<boolean>;
  fetchStatus(): Promise<Subscription | null>;
  refreshConfig(): Promise<boolean>;
  // Connection
  connect(): Promise<boolean>;
  disconnect(): Promise<boolean>;
  checkVpnHealth(): Promise<boolean>;
  // Payments and Telegram
  fetchPlans(): Promise<void>;
  fetchPaymentMethods(planId: string): Promise<void>;
  createPayment(planId: string, paysystemId: string | number): Promise<ActionResult>;
  checkPaymentStatus(paymentId: string | number): Promise<PaymentStatus | null>;
  fetchTelegramProxy(): Promise<TelegramProxyInfo | null>;
  checkTelegramLinked(): Promise<TelegramLinkState | null>;
  generateTelegramLink(): Promise<string | null>;
}

export type ClientStore = ClientState & ClientActions;
export type ClientStoreApi = StoreApi<ClientStore>;

export const defaultClientState: Readonly<ClientState> = Object.freeze({
  isAuthenticated: false,
  token: null,
  user: null,
  subscription: null,
  subscriptionUrl: null,
  cachedSingboxConfig: null,
  lastConfigHash: null,
  updateIntervalSeconds: DEFAULT_UPDATE_INTERVAL_SECONDS,
  isConnected: false,
  isConnecting: false,
  vpnError: null,
  currentConfig: null,
  serverName: null,
  customVlessLink: null,
  autoConnect: false,
  telegramLinked: null,
  telegramUsername: null,
  plans: [],
  paymentMethods: [],
});

/** What an action works with: the host, and the store's current state and update. */
export interface ModelContext {
  host: Host;
  get(): ClientStore;
  /** One update: the fields change together and the kept record is rewritten. */
  set(update: Partial<ClientState>): void;
}

export interface ClientStoreOptions {
  host?: Host;
  /** Where the kept record lives; null keeps the store in memory only. */
  storage?: Storage | null;
}

/** A new store, loaded synchronously from the kept record. */
export function createClientStore(options: ClientStoreOptions = {}): ClientStoreApi {
  const host = options.host ?? pageHost;
  const storage = options.storage === undefined ? pageStorage() : options.storage;
  return createStore<ClientStore>()(
    persist(
      (set, get) => {
        const ctx: ModelContext = { host, get, set: (update) => set(update) };
        return {
          ...defaultClientState,
          login: (email, password) => account.login(ctx, email, password),
          loginTelegram: (name, code) => account.loginTelegram(ctx, name, code),
          register: (email, password, name) => account.register(ctx, email, password, name),
          resendVerification: (email) => account.resendVerification(ctx, email),
          forgotPassword: (email) => account.forgotPassword(ctx, email),
          changePassword: (current, next) => account.changePassword(ctx, current, next),
          logout: () => account.logout(ctx),
          checkAuth: () => account.checkAuth(ctx),
          setCustomVlessLink: (link) => set({ customVlessLink: link }),
          setAutoConnect: (enabled) => set({ autoConnect: enabled }),
          fetchSubscriptionInfo: async () => (await refresh.loadSubscriptionInfo(ctx)).document,
          fetchBestConfig: () => refresh.fetchBestConfig(ctx),
          fetchStatus: () => refresh.fetchStatus(ctx),
          refreshConfig: () => refresh.refreshConfig(ctx),
          connect: () => connection.connect(ctx),
          disconnect: () => connection.disconnect(ctx),
          checkVpnHealth: () => connection.checkVpnHealth(ctx),
          fetchPlans: () => payments.fetchPlans(ctx),
          fetchPaymentMethods: (planId) => payments.fetchPaymentMethods(ctx, planId),
          createPayment: (planId, methodId) => payments.createPayment(ctx, planId, methodId),
          checkPaymentStatus: (paymentId) => payments.checkPaymentStatus(ctx, paymentId),
          fetchTelegramProxy: () => payments.fetchTelegramProxy(ctx),
          checkTelegramLinked: () => payments.checkTelegramLinked(ctx),
          generateTelegramLink: () => payments.generateTelegramLink(ctx),
        };
      },
      keptRecordOptions(storage),
    ),
  );
}

/** The page's one store. */
export const clientStore: ClientStoreApi = createClientStore();
