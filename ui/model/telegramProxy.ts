// Opening the Telegram proxy: the application link first, the web link as the fallback.
import type { Shell } from './shell';
import type { TelegramProxyInfo } from './types';

export const ProxyTexts = {
  unavailable: 'Прокси недоступен. Нужна активная подписка.',
  cannotOpen: 'Не удалось открыть Telegram',
  noLink: 'Прокси недоступен',
} as const;

/** Opens the proxy's app link, else its web link; gives the error text to show, or ''. */
export async function openTelegramProxy(
  info: TelegramProxyInfo | null,
  shell: Pick<Shell, 'openNative' | 'openNativeOrWindow'>,
): Promise<string> {
  if (!info || !info.available) return ProxyTexts.unavailable;
  const appLink = info.tg_link;
  const webLink = info.tme_link;
  if (appLink) {
    if (await shell.openNative(appLink)) return '';
    if (!webLink) return ProxyTexts.cannotOpen;
    await shell.openNativeOrWindow(webLink);
    return '';
  }
  if (webLink) {
    await shell.openNativeOrWindow(webLink);
    return '';
  }
  return ProxyTexts.noLink;
}
