// The store's fields, their defaults, and what every action works with. Framework-free and free of
// the actions themselves, so that each action module imports only this and the modules it calls.
import type { StoreApi } from 'zustand/vanilla';
import type { ConnectionEvent, Host } from './host';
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
  /** The user's choice: the host blocks traffic outside the tunnel while the engine is down. */
  blockOutsideTunnel: boolean;
  /**
   * The host holds that block: from a connect of the local document with the choice on until a
   * disconnect or a connect that lifts it. Without `isConnected` the internet is blocked.
   */
  outsideTrafficBlocked: boolean;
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
  setBlockOutsideTunnel(enabled: boolean): void;
  // Subscription and configuration
  fetchSubscriptionInfo(): Promise<SubscriptionInfo | null>;
  fetchBestConfig(): Promise<boolean>;
  fetchStatus(): Promise<Subscription | null>;
  refreshConfig(): Promise<boolean>;
  // Connection
  connect(): Promise<boolean>;
  disconnect(): Promise<boolean>;
  checkVpnHealth(): Promise<boolean>;
  /** A desktop notification; a refusal is only logged. */
  notifyConnection(event: ConnectionEvent): Promise<void>;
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
  blockOutsideTunnel: true,
  outsideTrafficBlocked: false,
  telegramLinked: null,
  telegramUsername: null,
  plans: [],
  paymentMethods: [],
});

/**
 * Fields sign-out leaves as they are: the user's own settings, and the refresh period, which no
 * timer uses while signed out. Everything else goes back to its default.
 */
const SURVIVE_SIGN_OUT = ['customVlessLink', 'autoConnect', 'blockOutsideTunnel', 'updateIntervalSeconds'] as const;

export const signedOutState: Readonly<Partial<ClientState>> = Object.freeze(
  Object.fromEntries(
    Object.entries(defaultClientState).filter(([field]) => !(SURVIVE_SIGN_OUT as readonly string[]).includes(field)),
  ),
);

/** What `Generation.note` gives: `current` until the counter moves on. */
export interface Note {
  readonly current: boolean;
}

/** A counter whose notes tell whether it moved on since they were taken. */
export class Generation {
  private value = 0;

  advance(): void {
    this.value += 1;
  }

  note(): Note {
    const noted = this.value;
    const isCurrent = () => noted === this.value;
    return {
      get current() {
        return isCurrent();
      },
    };
  }
}

/** Marks of the model that are no store fields: nothing on screen depends on them. */
export interface ModelMarks {
  /**
   * The sign-in period: sign-out and every sign-in move it on. An action notes it before it
   * waits and applies nothing once it has moved on, so no reply brings back a signed-out account.
   */
  readonly signIn: Generation;
  /** Moves on whenever the connection is ended on purpose (disconnect, sign-out). */
  readonly stops: Generation;
  /** Moves on with every payment-methods request: only the latest one's reply is applied. */
  readonly methodsRequests: Generation;
}

export function createMarks(): ModelMarks {
  return { signIn: new Generation(), stops: new Generation(), methodsRequests: new Generation() };
}

/** What an action works with. Actions call one another directly, passing the context on. */
export interface ModelContext {
  readonly host: Host;
  readonly marks: ModelMarks;
  /** The current fields. */
  get(): ClientState;
  /** One update: the fields change together and the kept record is rewritten. */
  set(update: Partial<ClientState>): void;
}

/** The store with the marks its timers need to see. */
export type ClientStoreApi = StoreApi<ClientStore> & { readonly marks: ModelMarks };
