import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { watchPayment, type PaymentOutcome } from '../../model/paymentWait';
import { createShell } from '../../model/shell';
import { DOCUMENT_URL, SUBSCRIPTION_URL, makeStore, subscriptionDocument } from './fake_host';

const STATUS_ROUTE = 'GET /payment/status/55';

function waiting(...statuses: object[]) {
  const fixture = makeStore({ state: { token: 'T', subscriptionUrl: SUBSCRIPTION_URL } });
  const { host, store } = fixture;
  host.reply('GET', '/payment/status/55', ...statuses.map((body) => ({ status: 200, body })));
  host.reply('GET', DOCUMENT_URL, { status: 200, body: subscriptionDocument() });
  const outcomes: PaymentOutcome[] = [];
  const stop = watchPayment({
    paymentId: 55,
    actions: store.getState(),
    onWindowFocusGained: createShell(host).onWindowFocusGained,
    onOutcome: (outcome) => outcomes.push(outcome),
  });
  const checks = () => host.fetches.filter((f) => f.url.endsWith('/payment/status/55')).length;
  return { ...fixture, outcomes, stop, checks };
}

describe('payment wait', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('checks 3 s after the start, then every 3 s, and gives up with the 61st check', async () => {
    const { outcomes, checks } = waiting({ status: 'pending', retry: true });
    await vi.advanceTimersByTimeAsync(2_999);
    expect(checks()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(3_000 * 59);
    expect(checks()).toBe(60);
    expect(outcomes).toEqual([]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(outcomes).toEqual([{ paid: false, text: 'Превышено время ожидания оплаты' }]);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(checks()).toBe(60);
  });

  it('checks again on every return to the window, and counts those checks', async () => {
    const { host, checks } = waiting({ status: 'pending', retry: true });
    host.setFocus(false);
    host.setFocus(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(checks()).toBe(2);
  });

  it.each([
    ['completed', { paid: true }],
    ['failed', { paid: false, text: 'Платёж не прошёл. Попробуйте ещё раз.' }],
    ['cancelled', { paid: false, text: 'Платёж отменён.' }],
    ['unknown', { paid: false, text: 'Платёж не найден.' }],
  ])('ends on "%s" once the service stops asking for retries', async (status, outcome) => {
    const { host, outcomes, checks } = waiting({ status, retry: true }, { status, retry: false });
    await vi.advanceTimersByTimeAsync(6_000);
    expect(outcomes).toEqual([outcome]);
    expect(checks()).toBe(2);
    // A completed payment shows the subscription as the service has it now.
    expect(host.fetches.some((f) => f.url === DOCUMENT_URL)).toBe(status === 'completed');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(checks()).toBe(2);
  });

  it('stops the timer on another final status; only a return to the window looks again', async () => {
    const { host, outcomes, checks } = waiting({ status: 'refunded', retry: false }, { status: 'failed', retry: false });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(checks()).toBe(1);
    host.setFocus(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(outcomes).toEqual([{ paid: false, text: 'Платёж не прошёл. Попробуйте ещё раз.' }]);
  });

  it('ended, an answer still on its way changes nothing', async () => {
    const { host, outcomes, stop, checks } = waiting({ status: 'failed', retry: false });
    const held = host.hold(STATUS_ROUTE);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(held.waiting).toBe(1);
    stop();
    held.release();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(outcomes).toEqual([]);
    expect(checks()).toBe(1);
  });
});
