// Window and link operations for the views; they never talk to the host themselves.
import { rejectionText } from './api';
import { host as pageHost, type Host } from './host';

let shellHost: Host = pageHost;

/** For tests of the views: route the operations to another host. */
export function setShellHost(replacement: Host): void {
  shellHost = replacement;
}

function report(operation: string) {
  return (failure: unknown) => console.warn(`[Window] ${operation} failed:`, rejectionText(failure));
}

export const minimizeWindow = (): Promise<void> => shellHost.windowOperation('minimize').catch(report('minimize'));
export const hideWindow = (): Promise<void> => shellHost.windowOperation('hide').catch(report('hide'));
export const startWindowDrag = (): Promise<void> => shellHost.windowOperation('drag').catch(report('drag'));

/** Opens a mail, telephone or web link with the system's handler; rejects with the refusal text. */
export const openLink = (url: string): Promise<void> => shellHost.openLink(url);

/** Hands any link (for example "tg://") to the system through the host command; rejects with its text. */
export const openUrlNative = async (url: string): Promise<void> => {
  await shellHost.invoke('open_url_native', { url });
};

/** The web view's own new-window opening, the last resort for web links. */
export const openInNewWindow = (url: string): boolean => window.open(url, '_blank') !== null;

/** Focus changes of the main window (the window's own focus events outside the app). */
export const onWindowFocus = (listener: (focused: boolean) => void): (() => void) => shellHost.onFocusChanged(listener);
