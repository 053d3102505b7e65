// The fake host in the browser: marks the page as hosted and answers its `korven:ipc` requests
// with the shared fake host.
import type { BrowserContext, Page } from 'playwright-core';
import { FakeHost as SharedFakeHost, type FakeHostOptions } from '../../fakes/fake_host';
import type { WindowOperation } from '../../../model/host';

type Reply = { ok: true; value: unknown } | { ok: false; error: string };

export class FakeHost extends SharedFakeHost {
  constructor(options: FakeHostOptions = {}) {
    super(options);
  }

  /** One bridge request of the page, answered as the real host answers it. */
  async answerBridge(request: Record<string, unknown>): Promise<Reply> {
    try {
      if (request.kind === 'window') {
        await this.windowOperation(String(request.op) as WindowOperation);
        return { ok: true, value: null };
      }
      if (request.kind === 'open') {
        await this.openLink(String(request.url));
        return { ok: true, value: null };
      }
      const value = await this.invoke(String(request.cmd) as never, (request.args ?? {}) as never);
      return { ok: true, value: value ?? null };
    } catch (failure) {
      return { ok: false, error: String(failure) };
    }
  }

  /** Wires the host into a browser context; call before any page opens. */
  async attach(context: BrowserContext) {
    await context.exposeFunction('__korvenFakeHost', async (text: string) => {
      const request = JSON.parse(text) as Record<string, unknown>;
      return JSON.stringify({ id: request.id, ...(await this.answerBridge(request)) });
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
