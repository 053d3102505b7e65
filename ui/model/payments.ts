// Plans, payments and Telegram linking: one service call each; only createPayment reports a text.
import { apiRequest, failureMessage, isRecord, replyMember, replyText } from './api';
import { settings } from './settings';
import type { ModelContext } from './store';
import type { ActionResult, PaymentMethod, PaymentStatus, Plan, TelegramLinkState, TelegramProxyInfo } from './types';

export const PaymentTexts = {
  createFailed: 'Ошибка создания платежа',
} as const;

/** The reply's data when the call succeeded, otherwise null (failures are silent here). */
async function okData(ctx: ModelContext, method: 'GET' | 'POST', path: string, token: string | null): Promise<unknown> {
  try {
    const reply = await apiRequest(ctx.host, method, path, token);
    return reply.ok ? reply.data : null;
  } catch (failure) {
    console.warn('[Payment] Request failed:', path, failure);
    return null;
  }
}

export async function fetchPlans(ctx: ModelContext): Promise<void> {
  const data = await okData(ctx, 'GET', '/payment/plans', ctx.get().token);
  if (Array.isArray(data)) ctx.set({ plans: data as Plan[] });
}

export async function fetchPaymentMethods(ctx: ModelContext, planId: string): Promise<void> {
  const methods = replyMember(await okData(ctx, 'GET', `/payment/payment-methods?plan_id=${planId}`, null), 'methods');
  if (Array.isArray(methods)) ctx.set({ paymentMethods: methods as PaymentMethod[] });
}

export async function createPayment(ctx: ModelContext, planId: string, paysystemId: string | number): Promise<ActionResult> {
  try {
    const reply = await apiRequest(ctx.host, 'POST', '/payment/create', ctx.get().token, {
      plan_id: planId,
      paysystem_id: paysystemId,
      source: settings.paymentSource,
    });
    if (!reply.ok) return { success: false, error: replyText(reply.data, 'detail') || PaymentTexts.createFailed };
    const payLink = replyMember(reply.data, 'pay_link');
    const paymentId = replyMember(reply.data, 'payment_id');
    return {
      success: true,
      ...(typeof payLink === 'string' && payLink ? { payLink } : {}),
      ...(typeof paymentId === 'string' || typeof paymentId === 'number' ? { paymentId } : {}),
    };
  } catch (failure) {
    return { success: false, error: failureMessage(failure) };
  }
}

export async function checkPaymentStatus(ctx: ModelContext, paymentId: string | number): Promise<PaymentStatus | null> {
  const data = await okData(ctx, 'GET', `/payment/status/${paymentId}`, ctx.get().token);
  return isRecord(data) ? (data as PaymentStatus) : null;
}

export async function fetchTelegramProxy(ctx: ModelContext): Promise<TelegramProxyInfo | null> {
  const data = await okData(ctx, 'GET', '/proxy/telegram', ctx.get().token);
  return isRecord(data) ? (data as unknown as TelegramProxyInfo) : null;
}

export async function checkTelegramLinked(ctx: ModelContext): Promise<TelegramLinkState | null> {
  const { token } = ctx.get();
  if (!token) return null;
  const data = await okData(ctx, 'GET', '/telegram/check-linked', token);
  if (!isRecord(data)) return null;
  ctx.set({
    telegramLinked: data.linked === true,
    telegramUsername: typeof data.telegram_username === 'string' ? data.telegram_username : null,
  });
  return data as unknown as TelegramLinkState;
}

export async function generateTelegramLink(ctx: ModelContext): Promise<string | null> {
  const { token } = ctx.get();
  if (!token) return null;
  const deepLink = replyMember(await okData(ctx, 'POST', '/telegram/generate-link-token', token), 'deep_link');
  return typeof deepLink === 'string' && deepLink ? deepLink : null;
}
