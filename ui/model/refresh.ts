// The periodic refresh: reconnect on a changed configuration, disconnect on an ended subscription.
import { connect, disconnect } from './connection';
import type { ModelContext } from './state';
import { fetchSubscriptionInfo } from './subscription';

export const RECONNECT_PAUSE_MS = 500;

export const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Applies what the service says now. Whether the VPN is up is read after the document came, so
 * a disconnect the user made meanwhile is not undone, nor a connection made meanwhile left out.
 */
export async function refreshConfig(ctx: ModelContext): Promise<boolean> {
  const period = ctx.marks.signIn.note();
  const oldHash = ctx.get().lastConfigHash;
  const document = await fetchSubscriptionInfo(ctx);
  if (!document || !period.current) return false;
  if (document.subscription.status !== 'active') {
    if (ctx.get().isConnected) await disconnect(ctx);
    return true;
  }
  const newHash = ctx.get().lastConfigHash;
  if (oldHash && newHash && oldHash !== newHash) {
    console.info('[Config] Server config changed');
    if (ctx.get().isConnected) {
      await disconnect(ctx);
      // A stop asked for during the pause (a sign-out) cancels the reconnect.
      const stops = ctx.marks.stops.note();
      await pause(RECONNECT_PAUSE_MS);
      if (period.current && stops.current) await connect(ctx);
    }
    return true;
  }
  return false;
}
