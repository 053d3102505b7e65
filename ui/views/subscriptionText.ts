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

/** A number and its unit joined by a no-break space, so a line never breaks between them. */
export const withUnit = (count: number | string, unit: string) => `${count}\u00a0${unit}`;

/** Hours from now to the end, up to the next whole hour (0 without an end date). */
export function hoursLeft(sub: Subscription | null, now = Date.now()): number {
  const at = expiresAtMs(sub);
  return at === null ? 0 : Math.ceil((at - now) / 3_600_000);
}

/** "N ч." (hours up to the next whole hour) when no whole day is left, else "N дн.". */
export function timeLeftText(sub: Subscription | null, now = Date.now()): string {
  const days = daysRemaining(sub);
  return days !== 0 ? withUnit(days, 'дн.') : withUnit(hoursLeft(sub, now), 'ч.');
}
