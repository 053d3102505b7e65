// Account actions: sign-in, sign-out and the start-up sign-in check. Registration, e-mail
// confirmation, password reset and change serve views with scripts of their own: accountForms.ts.
import { MALFORMED_REPLY_TEXT, apiRequest, failureMessage, replyText } from './api';
import { stopEngine } from './connection';
import { read } from './kinds';
import { signedOutState, type ModelContext, type Note } from './state';
import { fetchBestConfig, fetchStatus, fetchSubscriptionInfo, loadSubscriptionInfo } from './subscription';
import { signInReplyKind, type ActionResult, type User } from './types';

export const AccountTexts = {
  authFailed: 'Ошибка авторизации',
} as const;

function readSignIn(data: unknown): { token: string; user: User; subscriptionUrl: string | null } {
  const reply = read(signInReplyKind, data, 'Sign-in reply');
  if (reply instanceof Error) {
    console.warn('[Auth]', reply.message);
    throw new Error(MALFORMED_REPLY_TEXT);
  }
  const { token, user, subscription_url } = reply;
  return { token, user: { id: user.id, email: user.email, name: user.name ?? null }, subscriptionUrl: subscription_url || null };
}

async function signIn(ctx: ModelContext, request: object): Promise<ActionResult> {
  try {
    const reply = await apiRequest(ctx.host, 'POST', '/client/auth', null, request);
    if (!reply.ok) return { success: false, error: replyText(reply.data, 'detail') || AccountTexts.authFailed };
    const { token, user, subscriptionUrl } = readSignIn(reply.data);
    // A new sign-in period: replies still on their way for an earlier sign-in change nothing.
    ctx.marks.signIn.advance();
    ctx.set({ isAuthenticated: true, token, user, subscriptionUrl });
    console.info('[Auth] Signed in');
    await fetchSubscriptionInfo(ctx);
    return { success: true };
  } catch (failure) {
    return { success: false, error: failureMessage(failure) };
  }
}

export const login = (ctx: ModelContext, email: string, password: string) => signIn(ctx, { email, password });

export const loginTelegram = (ctx: ModelContext, telegramUsername: string, authCode: string) =>
  signIn(ctx, { telegram_username: telegramUsername, auth_code: authCode });

export async function logout(ctx: ModelContext): Promise<void> {
  // The sign-in period ends now: whatever is still on its way for it changes nothing.
  ctx.marks.signIn.advance();
  const { token } = ctx.get();
  const refusal = await stopEngine(ctx);
  if (refusal !== null) console.warn('[Auth] Engine stop at sign-out failed:', refusal);
  if (token) {
    try {
      await apiRequest(ctx.host, 'POST', '/web/logout', token, null, true);
    } catch {
      // The local sign-out does not depend on the service.
    }
  }
  ctx.set(signedOutState);
  console.info('[Auth] Signed out');
}

/** Accepts the stored sign-in when the service confirms it by token. */
async function confirmByStatus(ctx: ModelContext, period: Note): Promise<boolean> {
  const subscription = await fetchStatus(ctx);
  if (!subscription || !period.current) return false;
  ctx.set({ isAuthenticated: true, subscription });
  void fetchBestConfig(ctx);
  return true;
}

/** The start-up check of the stored sign-in. A sign-in made meanwhile wins over it. */
export async function checkAuth(ctx: ModelContext): Promise<void> {
  const period = ctx.marks.signIn.note();
  const { subscriptionUrl, token, cachedSingboxConfig } = ctx.get();
  if (subscriptionUrl) {
    const outcome = await loadSubscriptionInfo(ctx);
    if (!period.current) return;
    if (outcome.document) {
      ctx.set({ isAuthenticated: true });
      console.info('[Auth] Stored sign-in confirmed');
    } else if (outcome.requestFailed) {
      // Offline start: a cached configuration still lets the user connect.
      if (cachedSingboxConfig) ctx.set({ isAuthenticated: true });
      console.info('[Auth] Service unreachable; stored sign-in kept');
    } else if (!token || !(await confirmByStatus(ctx, period))) {
      if (!period.current) return;
      console.info('[Auth] Stored sign-in refused');
      await logout(ctx);
    }
  } else if (token) {
    if (!(await confirmByStatus(ctx, period)) && period.current) ctx.set({ isAuthenticated: false });
  }
}
