// One Chromium per test file, one fresh context (fake host, storage, clock) per test.
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { fileURLToPath } from 'node:url';
import { FakeHost } from './fakeHost';
import { servePage, type PageServer } from './server';
import { SUBSCRIPTION_URL } from '../../fakes/fake_service';

export const PAGE_DIR = fileURLToPath(new URL('../../../../build/screens-page', import.meta.url));

export interface Session {
  browser: Browser;
  server: PageServer;
  close(): Promise<void>;
}

export async function startSession(): Promise<Session> {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    // A non-persistent launch runs on a fresh temporary --user-data-dir of its own.
  });
  const server = await servePage(PAGE_DIR);
  return {
    browser,
    server,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

export interface OpenOptions {
  /** Start already signed in (a kept record the start-up check accepts). */
  signedIn?: boolean;
  /** Members laid over the kept record's state. */
  kept?: Record<string, unknown>;
  /** Install the page clock (timers, Date) at this time; animations keep the real timeline. */
  clock?: Date | number;
}

export interface Opened {
  page: Page;
  context: BrowserContext;
  host: FakeHost;
}

export function keptRecord(extra: Record<string, unknown> = {}) {
  return JSON.stringify({
    state: {
      token: 'tok-1',
      user: { id: 7, email: 'anna@example.org', name: 'Анна' },
      subscription: null,
      subscriptionUrl: SUBSCRIPTION_URL,
      cachedSingboxConfig: null,
      lastConfigHash: null,
      currentConfig: null,
      serverName: null,
      customVlessLink: null,
      autoConnect: false,
      ...extra,
    },
    version: 0,
  });
}

/** Opens the page in a fresh context with a fresh fake host. */
export async function openPage(session: Session, options: OpenOptions = {}, host = new FakeHost()): Promise<Opened> {
  const context = await session.browser.newContext({ viewport: { width: 380, height: 600 }, locale: 'ru-RU' });
  // Only loopback: the web font service and everything else is unreachable here.
  await context.route(
    (url) => url.hostname !== '127.0.0.1',
    (route) => route.abort(),
  );
  await host.attach(context);
  if (options.signedIn || options.kept) {
    await context.addInitScript((record: string) => {
      if (!sessionStorage.getItem('korven-seeded')) {
        sessionStorage.setItem('korven-seeded', '1');
        localStorage.setItem('korven-storage', record);
      }
    }, keptRecord(options.kept));
  }
  if (options.clock !== undefined) {
    await context.clock.install({ time: options.clock });
    // framer-motion reads requestAnimationFrame and performance.now; give it the real ones so its
    // animations follow the browser's real animation timeline while timers and dates stay fake.
    await context.addInitScript(() => {
      const real = (window as unknown as { __pwClock?: { builtins: Record<string, unknown> } }).__pwClock?.builtins;
      if (!real) return;
      window.requestAnimationFrame = real.requestAnimationFrame as typeof window.requestAnimationFrame;
      window.cancelAnimationFrame = real.cancelAnimationFrame as typeof window.cancelAnimationFrame;
      Object.defineProperty(window, 'performance', { value: real.performance, configurable: true, writable: true });
    });
  }
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('[page error]', error.message));
  await page.goto(session.server.url);
  return { page, context, host };
}
