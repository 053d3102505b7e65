// Account actions of the forms opened from the sign-in panel and from settings: registration, e-mail
// confirmation, password reset and change.
import { apiRequest, failureMessage, replyMember, replyText } from './api';
import { AccountTexts } from './account';
import type { ModelContext } from './state';
import type { ActionResult } from './types';

export const AccountFormTexts = {
  registered: 'Проверьте email для подтверждения',
  registerFailed: 'Ошибка регистрации',
  letterSent: 'Письмо отправлено',
  failed: 'Ошибка',
  checkMail: 'Проверьте почту',
  notSignedIn: 'Не авторизован',
  wrongCurrentPassword: 'Неверный текущий пароль',
  noToken: 'Не удалось получить токен авторизации',
  passwordChanged: 'Пароль изменён',
  passwordChangeFailed: 'Ошибка смены пароля',
} as const;

/** A /web/ call with the API key whose ok reply carries a `message` for the user. */
async function webAction(
  ctx: ModelContext,
  path: string,
  request: object,
  texts: { ok: string; refused: string },
): Promise<ActionResult> {
  try {
    const reply = await apiRequest(ctx.host, 'POST', path, null, request, true);
    if (reply.ok) return { success: true, message: replyText(reply.data, 'message') || texts.ok };
    return { success: false, error: replyText(reply.data, 'detail') || texts.refused };
  } catch (failure) {
    return { success: false, error: failureMessage(failure) };
  }
}

export function register(ctx: ModelContext, email: string, password: string, name?: string | null) {
  const request = name ? { email, password, name } : { email, password };
  return webAction(ctx, '/web/register', request, { ok: AccountFormTexts.registered, refused: AccountFormTexts.registerFailed });
}

export const resendVerification = (ctx: ModelContext, email: string) =>
  webAction(ctx, '/web/resend-verification', { email }, { ok: AccountFormTexts.letterSent, refused: AccountFormTexts.failed });

export const forgotPassword = (ctx: ModelContext, email: string) =>
  webAction(ctx, '/web/forgot-password', { email }, { ok: AccountFormTexts.checkMail, refused: AccountFormTexts.failed });

export async function changePassword(ctx: ModelContext, currentPassword: string, newPassword: string): Promise<ActionResult> {
  const email = ctx.get().user?.email;
  if (!email) return { success: false, error: AccountFormTexts.notSignedIn };
  try {
    // Proving the current password yields a short-lived token for this change only; it is never stored.
    const proof = await apiRequest(ctx.host, 'POST', '/web/login', null, { email, password: currentPassword }, true);
    if (!proof.ok) {
      const detail = replyText(proof.data, 'detail');
      const lower = detail.toLowerCase();
      if (lower.includes('пароль') || lower.includes('password') || proof.status === 401) {
        return { success: false, error: AccountFormTexts.wrongCurrentPassword };
      }
      return { success: false, error: detail || AccountTexts.authFailed };
    }
    const changeToken = replyMember(proof.data, 'token');
    if (typeof changeToken !== 'string' || changeToken === '') return { success: false, error: AccountFormTexts.noToken };
    const reply = await apiRequest(
      ctx.host,
      'POST',
      '/web/change-password',
      changeToken,
      { current_password: currentPassword, new_password: newPassword },
      true,
    );
    if (reply.ok) return { success: true, message: replyText(reply.data, 'message') || AccountFormTexts.passwordChanged };
    return { success: false, error: replyText(reply.data, 'detail') || AccountFormTexts.passwordChangeFailed };
  } catch (failure) {
    return { success: false, error: failureMessage(failure) };
  }
}
