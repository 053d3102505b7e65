// Connecting: the custom link first, then the service's sing-box configuration, then the server
// record as the local fallback; disconnecting; the health check behind the root's poll.
import { rejectionText } from './api';
import type { CommandArgs, ConnectionEvent } from './host';
import type { ModelContext, Note } from './state';
import { fetchBestConfig, fetchSubscriptionInfo } from './subscription';
import type { VpnConfig } from './types';
import { parseVlessLink } from './vless';

export const ConnectionTexts = {
  noConfig: 'Нет конфигурации VPN',
  processStopped: 'VPN процесс остановился',
  customServerName: 'Custom Server',
  // The host's answer to a connect that a disconnect overtook: nothing to fall back from.
  stoppedWhileStarting: 'Connection stopped: the VPN was disconnected while it was starting',
  // The host's answers when its block of traffic outside the tunnel could not be put up or taken down.
  blockRefused: 'Cannot block traffic outside the VPN',
  liftRefused: 'Cannot lift the block of traffic outside the VPN',
} as const;

/** How the host's failures of a start begin once the block is up: the engine's launch and watch. */
const FAILURES_AFTER_BLOCK = ['Cannot create singbox log', 'Failed to start sing-box', 'sing-box crashed'];

/** Whether the host holds the block of traffic outside the tunnel, as the connect commands left it. */
interface HeldBlock {
  blocked: boolean;
}

/**
 * Follows one connect command's answer: either document with the user's choice on puts the block
 * up before the engine starts and keeps it when the engine fails; a refusal before that
 * (arguments, files, a refused document, no engine) leaves it as it was; a block that could not be
 * put up or that a stop took down is none. A connect with the choice off takes it down.
 */
function noteBlock(held: HeldBlock, args: CommandArgs<'connect_vpn' | 'connect_vpn_with_config'>, failure: unknown) {
  const text = failure === null ? null : rejectionText(failure);
  if (args.blockOutsideTunnel !== false) {
    if (text === null || FAILURES_AFTER_BLOCK.some((start) => text.startsWith(start))) held.blocked = true;
    else if (text.startsWith(ConnectionTexts.blockRefused) || text === ConnectionTexts.stoppedWhileStarting) held.blocked = false;
  } else if (text === null || !text.startsWith(ConnectionTexts.liftRefused)) {
    held.blocked = false;
  }
}

/** Thrown inside `connect` when its sign-in period ended: it goes no further. */
class PeriodEnded extends Error {}

export async function connect(ctx: ModelContext): Promise<boolean> {
  const period = ctx.marks.signIn.note();
  // Shown as it was until the connect ends: a block kept from an engine that ended stays on screen
  // while the connect retries.
  const held: HeldBlock = { blocked: ctx.get().outsideTrafficBlocked };
  const local = (config: VpnConfig) => ({ config, blockOutsideTunnel: ctx.get().blockOutsideTunnel });
  const server = (singboxConfig: string) => ({ singboxConfig, blockOutsideTunnel: ctx.get().blockOutsideTunnel });
  const connected = () => {
    ctx.set({ isConnected: true, isConnecting: false, outsideTrafficBlocked: held.blocked });
    return true;
  };
  const failed = (text: string) => {
    ctx.set({ isConnecting: false, vpnError: text, outsideTrafficBlocked: held.blocked });
    return false;
  };
  ctx.set({ isConnecting: true, vpnError: null });
  try {
    const { customVlessLink } = ctx.get();
    const custom = customVlessLink ? parseVlessLink(customVlessLink) : null;
    if (custom) {
      console.info('[VPN] Using custom VLESS link');
      ctx.set({ currentConfig: custom, serverName: ConnectionTexts.customServerName });
      await start(ctx, period, held, 'connect_vpn', local(custom));
      return connected();
    }
    if (!ctx.get().cachedSingboxConfig) {
      console.info('[VPN] No cached config, fetching from server...');
      if (!(await fetchSubscriptionInfo(ctx))) {
        if (!period.current) throw new PeriodEnded();
        console.info('[VPN] Trying fetchBestConfig...');
        await fetchBestConfig(ctx);
      }
      if (!period.current) throw new PeriodEnded();
    }
    const { cachedSingboxConfig, currentConfig } = ctx.get();
    if (cachedSingboxConfig) {
      try {
        console.info('[VPN] Connecting with server sing-box config (smart routing)...');
        await start(ctx, period, held, 'connect_vpn_with_config', server(cachedSingboxConfig));
        console.info('[VPN] Server config SUCCESS');
        return connected();
      } catch (serverFailure) {
        if (serverFailure instanceof PeriodEnded) throw serverFailure;
        const serverText = rejectionText(serverFailure);
        console.warn('[VPN] Server config FAILED:', serverText);
        if (!currentConfig || serverText === ConnectionTexts.stoppedWhileStarting) return failed(serverText);
        console.info('[VPN] Fallback: connecting with local config...');
        try {
          await start(ctx, period, held, 'connect_vpn', local(currentConfig));
          console.info('[VPN] Local config SUCCESS (no smart routing)');
          return connected();
        } catch (localFailure) {
          if (localFailure instanceof PeriodEnded) throw localFailure;
          const localText = rejectionText(localFailure);
          console.warn('[VPN] Local config also FAILED:', localText);
          return failed(localText);
        }
      }
    }
    if (!currentConfig) {
      console.warn('[VPN] No config available at all!');
      return failed(ConnectionTexts.noConfig);
    }
    console.info('[VPN] No server config, connecting with local config only...');
    await start(ctx, period, held, 'connect_vpn', local(currentConfig));
    return connected();
  } catch (failure) {
    if (failure instanceof PeriodEnded) {
      console.info('[VPN] Connect dropped: signed out meanwhile');
      return false;
    }
    const text = rejectionText(failure);
    console.warn('[VPN] Connect error:', text);
    return failed(text);
  }
}

/**
 * One connect command of the period noted. Its period may end while the engine starts (sign-out,
 * another account): then nothing further is sent, and an engine that came up anyway is stopped,
 * so no tunnel runs for an account that is no longer signed in.
 */
async function start<C extends 'connect_vpn' | 'connect_vpn_with_config'>(
  ctx: ModelContext,
  period: Note,
  held: HeldBlock,
  cmd: C,
  args: CommandArgs<C>,
): Promise<void> {
  if (!period.current) throw new PeriodEnded();
  let failure: unknown = null;
  try {
    await ctx.host.invoke(cmd, args);
  } catch (rejection) {
    failure = rejection;
  }
  noteBlock(held, args, failure);
  if (!period.current) {
    if (failure === null) await stopEngine(ctx);
    throw new PeriodEnded();
  }
  if (failure !== null) throw failure;
}

/** Stops the engine on purpose; gives the rejection text, or null when it stopped. */
export async function stopEngine(ctx: ModelContext): Promise<string | null> {
  // An early-crash retry must not follow a stop that was asked for.
  ctx.marks.stops.advance();
  try {
    await ctx.host.invoke('disconnect_vpn', {});
    return null;
  } catch (failure) {
    return rejectionText(failure);
  }
}

export async function disconnect(ctx: ModelContext): Promise<boolean> {
  const refusal = await stopEngine(ctx);
  if (refusal !== null) {
    console.warn('[VPN] Disconnect failed:', refusal);
    // The engine is stopped, but its block stays: the user is told, and offered the lift again.
    if (refusal.startsWith(ConnectionTexts.liftRefused))
      ctx.set({ isConnected: false, vpnError: refusal, outsideTrafficBlocked: true });
    return false;
  }
  // The host took the block down with the engine.
  ctx.set({ isConnected: false, vpnError: null, outsideTrafficBlocked: false });
  return true;
}

export async function checkVpnHealth(ctx: ModelContext): Promise<boolean> {
  let alive: boolean;
  try {
    alive = (await ctx.host.invoke('get_vpn_status', {})) === true;
  } catch {
    return false;
  }
  if (!alive && ctx.get().isConnected) ctx.set({ isConnected: false, vpnError: ConnectionTexts.processStopped });
  return alive;
}

export async function notifyConnection(ctx: ModelContext, event: ConnectionEvent): Promise<void> {
  try {
    await ctx.host.invoke('notify_connection', { event });
  } catch (failure) {
    console.warn('[VPN] Notification failed:', rejectionText(failure));
  }
}
