// Texts of the payment screen derived from plan and subscription records.
import type { Subscription } from '../../model/types';
import { hasEnded } from '../subscriptionText';

export const priceText = (price: number) => `${price} ₽`;

export function durationText(days: number): string {
  if (days === 30) return '1 месяц';
  if (days === 90) return '3 месяца';
  if (days === 365) return '1 год';
  return `${days} дней`;
}

export const deviceText = (limit: number) => `${limit} устройств`;

const CURRENT_PLAN_NAMES: Record<string, string> = {
  trial: 'Пробный',
  monthly: 'Месячный',
  quarterly: 'Квартальный',
  yearly: 'Годовой',
};

/** "Месячный (5 дн.)", "Пробный (истёк)", "Годовой (3 ч.)". */
export function currentPlanText(sub: Subscription, now = Date.now()): string {
  const plan = sub.plan ?? '';
  const name = CURRENT_PLAN_NAMES[plan] ?? plan;
  if (hasEnded(sub, now)) return `${name} (истёк)`;
  const days = sub.days_remaining ?? 0;
  if (days === 0) return `${name} (${Math.ceil((Date.parse(sub.expires_at ?? '') - now) / 3_600_000)} ч.)`;
  return `${name} (${days} дн.)`;
}
