// The fake host: marks the page as hosted and answers its `korven:ipc` requests from a fake
// service, a fake engine and logs of window operations and opened links.
import type { BrowserContext, Page } from 'playwright-core';
import { FakeService } from './fakeService';

type Reply = { ok: true; value: unknown } | { ok: false; error: string };

interface Deferred {
  promise: Promise<void>;
  release: () => void;
}

function deferred(): Deferred {
  let release = () => {};
  const promise = new Promise<void>((resolve) => (release = resolve));
  return { promise, release };
}

export class FakeEngine {
  running = false;
  /** The next connects fail with these texts, in order; empty means they succeed. */
  failures: string[] = [];
  calls: Array<{ cmd: string; args: unknown }> = [];
  private hold: Deferred | null = null;

  /** Keeps the next connects waiting until `release()`. */
  holdConnects() {
    this.hold = deferred();
  }

  release() {
    this.hold?.release();
    this.hold = null;
  }

  async answer(cmd: string, args: unknown): Promise<Reply> {
    this.calls.push({ cmd, args });
    if (cmd === 'connect_vpn' || cmd === 'connect_vpn_with_config') {
      if (this.hold) await this.hold.promise;
      const failure = this.failures.shift();
      if (failure !== undefined) return { ok: false, error: failure };
      this.running = true;
      return { ok: true, value: true };
    }
    if (cmd === 'disconnect_vpn') {
      this.running = false;
      return { ok: true, value: true };
    }
    return { ok: true, value: this.running };
  }
}

/** The shell's pattern for links it opens itself. */
const OPEN_PATTERN = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/;

export class FakeHost {
  service = new FakeService();
  engine = new FakeEngine();
  windowOps: string[] = [];
  /** Links the shell's opener accepted. */
  opened: string[] = [];
  /** Links `open_url_native` accepted. */
  nativeOpened: string[] = [];
  /** Links `open_url_native` refuses. */
  nativeRefuses = new Set<string>();
  /** When true the shell's opener refuses every link. */
  openerRefuses = false;

  async answer(request: Record<string, unknown>): Promise<Reply> {
    if (request.kind === 'window') {
      this.windowOps.push(String(request.op));
      return { ok: true, value: null };
    }
    if (request.kind === 'open') {
      const url = String(request.url);
      if (this.openerRefuses || !OPEN_PATTERN.test(url)) return { ok: false, error: `not allowed to open url ${url}` };
      this.opened.push(url);
      return { ok: true, value: null };
    }
    const args = (request.args ?? {}) as Record<string, unknown>;
    switch (request.cmd) {
      case 'fetch_api': {
        const reply = await this.service.answer(
          String(args.method),
          String(args.url),
          (args.headers as Record<string, string> | null) ?? null,
          (args.body as string | null) ?? null,
        );
        return { ok: true, value: reply };
      }
      case 'open_url_native': {
        const url = String(args.url);
        if (this.nativeRefuses.has(url)) return { ok: false, error: `failed to open ${url}` };
        this.nativeOpened.push(url);
        return { ok: true, value: null };
      }
      case 'connect_vpn':
      case 'connect_vpn_with_config':
      case 'disconnect_vpn':
      case 'get_vpn_status':
        return this.engine.answer(String(request.cmd), args);
      default:
        return { ok: false, error: `command ${String(request.cmd)} not found` };
    }
  }

  /** Wires the host into a browser context; call before any page opens. */
  async attach(context: BrowserContext) {
    await context.exposeFunction('__korvenFakeHost', async (text: string) => {
      const request = JSON.parse(text) as Record<string, unknown>;
      return JSON.stringify({ id: request.id, ...(await this.answer(request)) });
    });
    await context.addInitScript(bridgeScript);
  }

  /** The window gains (or loses) the input focus. */
  async focus(page: Page, focused = true) {
    await page.evaluate((detail) => window.dispatchEvent(new CustomEvent('korven:focus', { detail })), JSON.stringify({ focused }));
  }
}

/** Runs in the page before its own scripts. */
function bridgeScript() {
  const w = window as unknown as { __korvenFakeHost: (text: string) => Promise<string> };
  const mark = () => {
    if (!document.documentElement) return false;
    document.documentElement.setAttribute('data-korven-host', '');
    return true;
  };
  if (!mark()) {
    const watcher = new MutationObserver(() => mark() && watcher.disconnect());
    watcher.observe(document, { childList: true });
  }
  window.addEventListener('korven:ipc', (event) => {
    const detail = (event as CustomEvent<string>).detail;
    void w.__korvenFakeHost(detail).then((reply) => {
      window.dispatchEvent(new CustomEvent('korven:ipc-reply', { detail: reply }));
    });
  });
}
