// Per-file browser session and per-test contexts that are always closed.
import { afterAll, afterEach, beforeAll } from 'vitest';
import type { BrowserContext } from 'playwright-core';
import { FakeHost } from './fakeHost';
import { openPage, startSession, type OpenOptions, type Opened, type Session } from './session';

export function screenSession() {
  let session: Session;
  const contexts: BrowserContext[] = [];
  beforeAll(async () => {
    session = await startSession();
  });
  afterEach(async () => {
    await Promise.all(contexts.splice(0).map((c) => c.close()));
  });
  afterAll(async () => {
    await session?.close();
  });

  return {
    async open(options: OpenOptions = {}, host = new FakeHost()): Promise<Opened> {
      const opened = await openPage(session, options, host);
      contexts.push(opened.context);
      return opened;
    },
    /** Opens signed in and waits for the main screen. */
    async openMain(host = new FakeHost(), options: OpenOptions = {}): Promise<Opened> {
      const opened = await openPage(session, { signedIn: true, ...options }, host);
      contexts.push(opened.context);
      await opened.page.getByRole('button', { name: 'Настройки' }).waitFor();
      return opened;
    },
  };
}
