// The page's one way to the host: named commands, window operations, link opening and focus
// notifications, carried by DOM events whose detail is a JSON text (see the host's bridge script).
import type { FetchResponse, VpnConfig } from './types';

type NoArgs = Record<string, never>;

/** Every host command with its argument object and its answer. */
export interface CommandTable {
  /** `blockOutsideTunnel` absent: blocked (both connects). */
  connect_vpn: { args: { config: VpnConfig; blockOutsideTunnel?: boolean }; result: true };
  connect_vpn_with_config: { args: { singboxConfig: string; blockOutsideTunnel?: boolean }; result: true };
  disconnect_vpn: { args: NoArgs; result: true };
  get_vpn_status: { args: NoArgs; result: boolean };
  fetch_api: {
    args: { method: string; url: string; headers: Record<string, string> | null; body: string | null };
    result: FetchResponse;
  };
  open_url_native: { args: { url: string }; result: null };
  start_at_login: { args: NoArgs; result: boolean };
  set_start_at_login: { args: { enabled: boolean }; result: boolean };
  notify_connection: { args: { event: ConnectionEvent }; result: null };
}

/** What a desktop notification tells about a connection the user did not end himself. */
export type ConnectionEvent = 'reconnecting' | 'restored' | 'dropped' | 'failed';

export type CommandName = keyof CommandTable;
export type CommandArgs<C extends CommandName> = CommandTable[C]['args'];
export type CommandResult<C extends CommandName> = CommandTable[C]['result'];

export type WindowOperation = 'minimize' | 'hide' | 'drag';

/**
 * What the page needs from its host. Every promise rejects with the host's failure text
 * (a plain string), never with an Error.
 */
export interface Host {
  invoke<C extends CommandName>(cmd: C, args: CommandArgs<C>): Promise<CommandResult<C>>;
  windowOperation(op: WindowOperation): Promise<void>;
  /** Opens a mail, telephone or web link with the system's default handler. */
  openLink(url: string): Promise<void>;
  /** Calls the listener with true/false whenever the window gains/loses focus; returns the unsubscribe. */
  onFocusChanged(listener: (focused: boolean) => void): () => void;
}

export const REQUEST_EVENT = 'korven:ipc';
export const REPLY_EVENT = 'korven:ipc-reply';
export const FOCUS_EVENT = 'korven:focus';
export const HOST_MARKER = 'data-korven-host';
export const NOT_HOSTED_TEXT = 'KORVEN host is not available';

/** The shell opens only links of these forms. */
export const OPEN_LINK_PATTERN = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/;

type Request =
  | { kind: 'invoke'; cmd: string; args: unknown }
  | { kind: 'window'; op: WindowOperation }
  | { kind: 'open'; url: string };

interface Pending {
  resolve: (value: unknown) => void;
  reject: (text: string) => void;
}

function parseDetail(detail: unknown): Record<string, unknown> | null {
  try {
    const value: unknown = typeof detail === 'string' ? JSON.parse(detail) : detail;
    return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The bridge over the host's DOM events on `win`. */
export function createEventHost(win: Window = window): Host {
  let nextId = 1;
  const pending = new Map<number, Pending>();
  let listening = false;

  const hosted = () => win.document.documentElement.hasAttribute(HOST_MARKER);

  const onReply = (event: Event) => {
    const reply = parseDetail((event as CustomEvent).detail);
    if (!reply || typeof reply.id !== 'number') return;
    const waiting = pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.ok === true) waiting.resolve(reply.value ?? null);
    else waiting.reject(typeof reply.error === 'string' ? reply.error : String(reply.error ?? 'unknown host failure'));
  };

  const send = (request: Request): Promise<unknown> => {
    if (!hosted()) return Promise.reject(NOT_HOSTED_TEXT);
    if (!listening) {
      win.addEventListener(REPLY_EVENT, onReply);
      listening = true;
    }
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      win.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail: JSON.stringify({ id, ...request }) }));
    });
  };

  return {
    invoke: (cmd, args) => send({ kind: 'invoke', cmd, args }) as Promise<never>,
    windowOperation: async (op) => {
      await send({ kind: 'window', op });
    },
    openLink: async (url) => {
      if (!OPEN_LINK_PATTERN.test(url)) throw `link not allowed: ${url}`;
      await send({ kind: 'open', url });
    },
    onFocusChanged: (listener) => {
      if (hosted()) {
        const onFocus = (event: Event) => {
          const notice = parseDetail((event as CustomEvent).detail);
          if (notice && typeof notice.focused === 'boolean') listener(notice.focused);
        };
        win.addEventListener(FOCUS_EVENT, onFocus);
        return () => win.removeEventListener(FOCUS_EVENT, onFocus);
      }
      // Outside the app window (a plain browser) the window's own focus events stand in.
      const gained = () => listener(true);
      const lost = () => listener(false);
      win.addEventListener('focus', gained);
      win.addEventListener('blur', lost);
      return () => {
        win.removeEventListener('focus', gained);
        win.removeEventListener('blur', lost);
      };
    },
  };
}

/** The host of this page. */
export const host: Host = createEventHost();
