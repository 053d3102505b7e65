// Plans, payments and Telegram linking: one service call each; only createPayment reports a text.
import { MALFORMED_REPLY_TEXT, apiRequest, failureMessage, replyText } from './api';
import { settings } from './settings';
import type { ModelContext } from './state';
import {
  boolean,
  list,
  loose,
  nonEmptyText,
  number,
  oneOf,
  optional,
  read,
  record,
  text,
  type Kind,
} from './kinds';
import type { ActionResult, PaymentMethod, PaymentStatus, Plan, TelegramLinkState, TelegramProxyInfo } from './types';

// The service's replies, here rather than beside the records in types.ts so they come with this
// module's own script.
const plansKind = list(
  record<Plan>({ id: text, name: text, price: number, duration_days: number, device_limit: number, is_current: boolean }),
);

const paymentMethodsKind = record<{ methods: PaymentMethod[] }>({
  methods: list(record<PaymentMethod>({ id: oneOf(text, number), type: text, description: text })),
});

const createdPaymentKind = record<{ pay_link?: string | null; payment_id?: string | number | null }>({
  pay_link: loose(text),
  payment_id: loose(oneOf(text, number)),
});

const paymentStatusKind = record<PaymentStatus>({ status: text, retry: optional(boolean) });

const telegramProxyKind = record<TelegramProxyInfo>({ available: boolean, tg_link: loose(text), tme_link: loose(text) });

const telegramLinkKind = record<TelegramLinkState>({ linked: boolean, telegram_username: loose(text) });

const deepLinkKind = record<{ deep_link: string }>({ deep_link: nonEmptyText });

export const PaymentTexts = {
  createFailed: 'Ошибка создания платежа',
  /** The account that asked signed out before the service answered. */
  signedOut: 'Не авторизован',
} as const;

/**
 * The reply's data when the call succeeded within the caller's sign-in period and is of `kind`,
 * otherwise null: failures are silent here, the console says why.
 */
async function okReply<T>(
  ctx: ModelContext,
  method: 'GET' | 'POST',
  path: string,
  token: string | null,
  kind: Kind<T>,
): Promise<T | null> {
  const period = ctx.marks.signIn.note();
  try {
    const reply = await apiRequest(ctx.host, method, path, token);
    if (!period.current || !reply.ok) return null;
    const data = read(kind, reply.data, `reply to ${path}`);
    if (data instanceof Error) {
      console.warn('[Payment]', data.message);
      return null;
    }
    return data;
  } catch (failure) {
    console.warn('[Payment] Request failed:', path, failure);
    return null;
  }
}

export async function fetchPlans(ctx: ModelContext): Promise<void> {
  const plans = await okReply(ctx, 'GET', '/payment/plans', ctx.get().token, plansKind);
  if (plans) ctx.set({ plans });
}

export async function fetchPaymentMethods(ctx: ModelContext, planId: string): Promise<void> {
  // Only the plan asked for last: a late list of an earlier plan must not offer its methods.
  ctx.marks.methodsRequests.advance();
  const latest = ctx.marks.methodsRequests.note();
  const reply = await okReply(ctx, 'GET', `/payment/payment-methods?plan_id=${planId}`, null, paymentMethodsKind);
  if (reply && latest.current) ctx.set({ paymentMethods: reply.methods });
}

export async function createPayment(ctx: ModelContext, planId: string, paysystemId: string | number): Promise<ActionResult> {
  const period = ctx.marks.signIn.note();
  try {
    const reply = await apiRequest(ctx.host, 'POST', '/payment/create', ctx.get().token, {
      plan_id: planId,
      paysystem_id: paysystemId,
      source: settings.paymentSource,
    });
    if (!period.current) return { success: false, error: PaymentTexts.signedOut };
    if (!reply.ok) return { success: false, error: replyText(reply.data, 'detail') || PaymentTexts.createFailed };
    const created = read(createdPaymentKind, reply.data, 'payment reply');
    if (created instanceof Error) {
      console.warn('[Payment]', created.message);
      return { success: false, error: MALFORMED_REPLY_TEXT };
    }
    const { pay_link: payLink, payment_id: paymentId } = created;
    return {
      success: true,
      ...(payLink ? { payLink } : {}),
      ...(paymentId !== undefined && paymentId !== null ? { paymentId } : {}),
    };
  } catch (failure) {
    return { success: false, error: failureMessage(failure) };
  }
}

/** The status reply as the service sent it (the screen reads `status` and `retry`), or nothing. */
export async function checkPaymentStatus(ctx: ModelContext, paymentId: string | number): Promise<PaymentStatus | null> {
  return okReply(ctx, 'GET', `/payment/status/${paymentId}`, ctx.get().token, paymentStatusKind);
}

/** The proxy reply as the service sent it, or nothing. */
export async function fetchTelegramProxy(ctx: ModelContext): Promise<TelegramProxyInfo | null> {
  return okReply(ctx, 'GET', '/proxy/telegram', ctx.get().token, telegramProxyKind);
}

export async function checkTelegramLinked(ctx: ModelContext): Promise<TelegramLinkState | null> {
  const { token } = ctx.get();
  if (!token) return null;
  const state = await okReply(ctx, 'GET', '/telegram/check-linked', token, telegramLinkKind);
  if (!state) return null;
  ctx.set({ telegramLinked: state.linked, telegramUsername: state.telegram_username ?? null });
  return state;
}

export async function generateTelegramLink(ctx: ModelContext): Promise<string | null> {
  const { token } = ctx.get();
  if (!token) return null;
  const reply = await okReply(ctx, 'POST', '/telegram/generate-link-token', token, deepLinkKind);
  return reply ? reply.deep_link : null;
}
