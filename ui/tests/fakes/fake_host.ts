// The one stand-in host of the page's tests: the page's `Host` over a fake account service, a
// fake engine and logs of window operations and opened links. Model tests hand it to the store;
// screen tests answer the page's bridge events with it (see screens/harness/fakeHost.ts).
import type { CommandArgs, CommandName, CommandResult, Host, WindowOperation } from '../../model/host';
import { FakeEngine } from './fake_engine';
import { FakeService, type ServiceAnswer } from './fake_service';

/** The shell's pattern for links it opens itself. */
const OPEN_PATTERN = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/;

type FetchArgs = CommandArgs<'fetch_api'>;

export interface Call {
  cmd: string;
  args: unknown;
}

/** Calls held back until `release`: the request is made, its answer waits. */
export interface Hold {
  /** How many calls wait now. */
  readonly waiting: number;
  release(): void;
}

interface Gate {
  matches(call: Call): boolean;
  opened: Promise<void>;
  waiting: number;
}

export interface FakeHostOptions {
  /** Start the service with the default account and its answers (screens); off, it answers only routes set. */
  account?: boolean;
}

export class FakeHost implements Host {
  readonly service: FakeService;
  readonly engine = new FakeEngine();
  calls: Call[] = [];
  fetches: FetchArgs[] = [];
  windowOps: WindowOperation[] = [];
  /** Links the shell's opener accepted. */
  opened: string[] = [];
  /** Links `open_url_native` accepted. */
  nativeOpened: string[] = [];
  /** Links `open_url_native` refuses. */
  nativeRefuses = new Set<string>();
  /** When true the shell's opener refuses every link. */
  openerRefuses = false;
  /** The host's start-at-login entry. */
  startsAtLogin = false;
  /** Events of the desktop notifications asked for. */
  notices: string[] = [];
  private gates = new Set<Gate>();
  private focusListeners = new Set<(focused: boolean) => void>();

  constructor(options: FakeHostOptions = {}) {
    this.service = new FakeService({ account: options.account ?? true });
  }

  /** Sets the answers of a service call ("/path" under the API, or a whole URL); see FakeService.reply. */
  reply(method: string, pathOrUrl: string, ...answers: ServiceAnswer[]): this {
    this.service.reply(method, pathOrUrl, ...answers);
    return this;
  }

  commands(cmd?: CommandName): Call[] {
    return cmd ? this.calls.filter((call) => call.cmd === cmd) : this.calls;
  }

  /**
   * Holds back the answers of the calls that match: a command name, or "METHOD /path" of a
   * service call (with or without its query), or a test of the call.
   */
  hold(match: string | ((call: Call) => boolean)): Hold {
    let release = () => {};
    const opened = new Promise<void>((resolve) => (release = resolve));
    const test = typeof match === 'function' ? match : (call: Call) => this.callKeys(call).includes(match);
    const gate: Gate = { matches: test, opened, waiting: 0 };
    this.gates.add(gate);
    return {
      get waiting() {
        return gate.waiting;
      },
      release: () => {
        this.gates.delete(gate);
        release();
      },
    };
  }

  private callKeys(call: Call): string[] {
    if (call.cmd !== 'fetch_api') return [call.cmd];
    const { method, url } = call.args as FetchArgs;
    const path = this.service.pathOf(url);
    return [`${method} ${path}`, `${method} ${path.split('?')[0]}`];
  }

  async invoke<C extends CommandName>(cmd: C, args: CommandArgs<C>): Promise<CommandResult<C>> {
    const call = { cmd, args };
    this.calls.push(call);
    for (const gate of [...this.gates]) {
      if (!gate.matches(call)) continue;
      gate.waiting += 1;
      await gate.opened;
      gate.waiting -= 1;
    }
    return (await this.respond(cmd, args)) as CommandResult<C>;
  }

  private async respond(cmd: string, args: unknown): Promise<unknown> {
    switch (cmd) {
      case 'fetch_api': {
        const request = args as FetchArgs;
        this.fetches.push(request);
        return this.service.answer(request.method, request.url, request.headers, request.body);
      }
      case 'connect_vpn':
      case 'connect_vpn_with_config':
      case 'disconnect_vpn':
      case 'get_vpn_status':
        return this.engine.answer(cmd, args);
      case 'open_url_native': {
        const { url } = args as { url: string };
        if (this.nativeRefuses.has(url)) throw `failed to open ${url}`;
        this.nativeOpened.push(url);
        return null;
      }
      case 'start_at_login':
        return this.startsAtLogin;
      case 'set_start_at_login':
        this.startsAtLogin = (args as { enabled: boolean }).enabled;
        return this.startsAtLogin;
      case 'notify_connection':
        this.notices.push((args as { event: string }).event);
        return null;
      default:
        throw `command ${cmd} not found`;
    }
  }

  async windowOperation(op: WindowOperation): Promise<void> {
    this.windowOps.push(op);
  }

  async openLink(url: string): Promise<void> {
    if (this.openerRefuses || !OPEN_PATTERN.test(url)) throw `not allowed to open url ${url}`;
    this.opened.push(url);
  }

  onFocusChanged(listener: (focused: boolean) => void): () => void {
    this.focusListeners.add(listener);
    return () => this.focusListeners.delete(listener);
  }

  /** The main window gains (or loses) the input focus. */
  setFocus(focused = true): void {
    for (const listener of [...this.focusListeners]) listener(focused);
  }
}
