// Texts and flags derived from the subscription record, read with the clock at render time.
import type { Subscription } from '../model/types';

const expiresAtMs = (sub: Subscription | null) => {
  const at = sub?.expires_at ? Date.parse(sub.expires_at) : NaN;
  return Number.isNaN(at) ? null : at;
};

/** True when there is no end date or it is not later than now. */
export function hasEnded(sub: Subscription | null, now = Date.now()): boolean {
  const at = expiresAtMs(sub);
  return at === null || at <= now;
}

/** True without a subscription in force: none, not "active", or ended. */
export function isExpired(sub: Subscription | null, now = Date.now()): boolean {
  return !sub || sub.status !== 'active' || hasEnded(sub, now);
}

export const daysRemaining = (sub: Subscription | null) => sub?.days_remaining ?? 0;

/** "N ч." (hours up to the next whole hour) when no whole day is left, else "N дн.". */
export function timeLeftText(sub: Subscription | null, now = Date.now()): string {
  const days = daysRemaining(sub);
  if (days !== 0) return `${days} дн.`;
  const at = expiresAtMs(sub);
  const hours = at === null ? 0 : Math.ceil((at - now) / 3_600_000);
  return `${hours} ч.`;
}
