import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FOCUS_EVENT, HOST_MARKER, NOT_HOSTED_TEXT, REPLY_EVENT, REQUEST_EVENT, createEventHost } from '../../model/host';

type Request = { id: number; kind: string; [member: string]: unknown };

/** The host's side of the bridge, answering each request with what `answer` returns. */
function fakeHostSide(answer: (request: Request) => object | null) {
  const requests: Request[] = [];
  const listener = (event: Event) => {
    const detail = (event as CustomEvent).detail;
    expect(typeof detail).toBe('string');
    const request = JSON.parse(detail) as Request;
    requests.push(request);
    const reply = answer(request);
    if (reply) {
      queueMicrotask(() => window.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: JSON.stringify({ id: request.id, ...reply }) })));
    }
  };
  window.addEventListener(REQUEST_EVENT, listener);
  return { requests, stop: () => window.removeEventListener(REQUEST_EVENT, listener) };
}

describe('event bridge', () => {
  let stop = () => {};
  beforeEach(() => document.documentElement.setAttribute(HOST_MARKER, ''));
  afterEach(() => {
    stop();
    document.documentElement.removeAttribute(HOST_MARKER);
  });

  it('resolves a command with its value and rejects with the failure text', async () => {
    const side = fakeHostSide((request) =>
      request.cmd === 'get_vpn_status' ? { ok: true, value: true } : { ok: false, error: 'command bogus not found' },
    );
    stop = side.stop;
    const host = createEventHost();
    await expect(host.invoke('get_vpn_status', {})).resolves.toBe(true);
    await expect(host.invoke('bogus' as 'get_vpn_status', {})).rejects.toBe('command bogus not found');
    expect(side.requests).toEqual([
      { id: 1, kind: 'invoke', cmd: 'get_vpn_status', args: {} },
      { id: 2, kind: 'invoke', cmd: 'bogus', args: {} },
    ]);
  });

  it('matches answers that arrive out of order to their calls', async () => {
    const held: Request[] = [];
    const side = fakeHostSide((request) => {
      held.push(request);
      return null;
    });
    stop = side.stop;
    const host = createEventHost();
    const first = host.invoke('fetch_api', { method: 'GET', url: 'https://a.test/', headers: null, body: null });
    const second = host.invoke('open_url_native', { url: 'tg://proxy?x' });
    const answer = (id: number, reply: object) =>
      window.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: JSON.stringify({ id, ...reply }) }));
    answer(held[1]!.id, { ok: true, value: null });
    answer(held[0]!.id, { ok: true, value: { status: 204, body: '' } });
    answer(held[0]!.id, { ok: false, error: 'a second answer is ignored' });
    window.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: 'not json' }));
    await expect(second).resolves.toBeNull();
    await expect(first).resolves.toEqual({ status: 204, body: '' });
  });

  it('carries window operations and allowed links', async () => {
    const side = fakeHostSide(() => ({ ok: true, value: null }));
    stop = side.stop;
    const host = createEventHost();
    await host.windowOperation('minimize');
    await host.windowOperation('hide');
    await host.windowOperation('drag');
    await host.openLink('https://pay.example.test/p/1');
    await host.openLink('mailto:help@example.test');
    expect(side.requests.map(({ id: _id, ...rest }) => rest)).toEqual([
      { kind: 'window', op: 'minimize' },
      { kind: 'window', op: 'hide' },
      { kind: 'window', op: 'drag' },
      { kind: 'open', url: 'https://pay.example.test/p/1' },
      { kind: 'open', url: 'mailto:help@example.test' },
    ]);
  });

  it.each(['tg://proxy?server=x', 'javascript:alert(1)', 'https://', 'http://', 'file:///etc/passwd', ''])(
    'refuses to open %j without asking the host',
    async (url) => {
      const side = fakeHostSide(() => ({ ok: true, value: null }));
      stop = side.stop;
      await expect(createEventHost().openLink(url)).rejects.toMatch(/not allowed/);
      expect(side.requests).toEqual([]);
    },
  );

  it('reports focus changes from the host until unsubscribed', () => {
    const host = createEventHost();
    const seen: boolean[] = [];
    const unsubscribe = host.onFocusChanged((focused) => seen.push(focused));
    window.dispatchEvent(new CustomEvent(FOCUS_EVENT, { detail: '{"focused":false}' }));
    window.dispatchEvent(new CustomEvent(FOCUS_EVENT, { detail: '{"focused":true}' }));
    window.dispatchEvent(new CustomEvent(FOCUS_EVENT, { detail: '{"focused":"yes"}' }));
    unsubscribe();
    window.dispatchEvent(new CustomEvent(FOCUS_EVENT, { detail: '{"focused":false}' }));
    expect(seen).toEqual([false, true]);
  });
});

describe('outside the app window', () => {
  it('rejects commands with a text and sends nothing', async () => {
    const side = fakeHostSide(() => ({ ok: true, value: true }));
    await expect(createEventHost().invoke('get_vpn_status', {})).rejects.toBe(NOT_HOSTED_TEXT);
    expect(side.requests).toEqual([]);
    side.stop();
  });

  it("falls back to the window's own focus events", () => {
    const host = createEventHost();
    const seen: boolean[] = [];
    const unsubscribe = host.onFocusChanged((focused) => seen.push(focused));
    window.dispatchEvent(new Event('blur'));
    window.dispatchEvent(new Event('focus'));
    unsubscribe();
    window.dispatchEvent(new Event('focus'));
    expect(seen).toEqual([false, true]);
  });
});
