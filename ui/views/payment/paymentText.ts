// Texts of the payment screen derived from plan and subscription records.
import type { Subscription } from '../../model/types';
import { hasEnded, timeLeftText, withUnit } from '../subscriptionText';

export const priceText = (price: number) => withUnit(price, '₽');

const pluralRules = new Intl.PluralRules('ru');

/** The word for a count in its Russian plural form: forms for one, few (2-4) and many (5, 11-14). */
export function plural(count: number, forms: { one: string; few: string; many: string }): string {
  const category = pluralRules.select(count);
  // Fractions take the "few" form in Russian ("2,5 дня"), which PluralRules calls "other".
  return category === 'one' ? forms.one : category === 'few' || category === 'other' ? forms.few : forms.many;
}

const DAYS = { one: 'день', few: 'дня', many: 'дней' };
const DEVICES = { one: 'устройство', few: 'устройства', many: 'устройств' };

export function durationText(days: number): string {
  if (days === 30) return withUnit(1, 'месяц');
  if (days === 90) return withUnit(3, 'месяца');
  if (days === 365) return withUnit(1, 'год');
  return withUnit(days, plural(days, DAYS));
}

export const deviceText = (limit: number) => withUnit(limit, plural(limit, DEVICES));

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
  return `${name} (${timeLeftText(sub, now)})`;
}
