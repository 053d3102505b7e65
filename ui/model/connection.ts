// Connecting: the custom link first, then the service's sing-box configuration, then the server
// record as the local fallback; disconnecting; the health check behind the root's poll.
import { rejectionText } from './api';
import type { ModelContext } from './store';
import { parseVlessLink } from './vless';

export const ConnectionTexts = {
  noConfig: 'Нет конфигурации VPN',
  processStopped: 'VPN процесс остановился',
  customServerName: 'Custom Server',
} as const;

export async function connect(ctx: ModelContext): Promise<boolean> {
  const connected = () => {
    ctx.set({ isConnected: true, isConnecting: false });
    return true;
  };
  const failed = (text: string) => {
    ctx.set({ isConnecting: false, vpnError: text });
    return false;
  };
  ctx.set({ isConnecting: true, vpnError: null });
  try {
    const { customVlessLink } = ctx.get();
    const custom = customVlessLink ? parseVlessLink(customVlessLink) : null;
    if (custom) {
      console.info('[VPN] Using custom VLESS link');
      ctx.set({ currentConfig: custom, serverName: ConnectionTexts.customServerName });
      await ctx.host.invoke('connect_vpn', { config: custom });
      return connected();
    }
    if (!ctx.get().cachedSingboxConfig) {
      console.info('[VPN] No cached config, fetching from server...');
      if (!(await ctx.get().fetchSubscriptionInfo())) {
        console.info('[VPN] Trying fetchBestConfig...');
        await ctx.get().fetchBestConfig();
      }
    }
    const { cachedSingboxConfig, currentConfig } = ctx.get();
    if (cachedSingboxConfig) {
      try {
        console.info('[VPN] Connecting with server sing-box config (smart routing)...');
        await ctx.host.invoke('connect_vpn_with_config', { singboxConfig: cachedSingboxConfig });
        console.info('[VPN] Server config SUCCESS');
        return connected();
      } catch (serverFailure) {
        const serverText = rejectionText(serverFailure);
        console.warn('[VPN] Server config FAILED:', serverText);
        if (!currentConfig) return failed(serverText);
        console.info('[VPN] Fallback: connecting with local config...');
        try {
          await ctx.host.invoke('connect_vpn', { config: currentConfig });
          console.info('[VPN] Local config SUCCESS (no smart routing)');
          return connected();
        } catch (localFailure) {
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
    await ctx.host.invoke('connect_vpn', { config: currentConfig });
    return connected();
  } catch (failure) {
    const text = rejectionText(failure);
    console.warn('[VPN] Connect error:', text);
    return failed(text);
  }
}

export async function disconnect(ctx: ModelContext): Promise<boolean> {
  try {
    await ctx.host.invoke('disconnect_vpn', {});
  } catch (failure) {
    console.warn('[VPN] Disconnect failed:', rejectionText(failure));
    return false;
  }
  ctx.set({ isConnected: false, vpnError: null });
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
