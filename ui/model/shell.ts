// The page's one policy for the window and for links: which opener each kind of link goes
// through, and what stands in when the host refuses. The views never talk to the host themselves.
import { rejectionText } from './api';
import { host as pageHost, type Host } from './host';

export interface Shell {
  minimizeWindow(): Promise<void>;
  hideWindow(): Promise<void>;
  startWindowDrag(): Promise<void>;
  /** Opens a web link with the shell's pattern-restricted opener, else in a new browsing window. */
  openExternal(url: string): Promise<void>;
  /** Opens any link (tg:// included) through the host command; false when the host refuses. */
  openNative(url: string): Promise<boolean>;
  /** Opens a web link through the host command, else in a new browsing window. */
  openNativeOrWindow(url: string): Promise<void>;
  /** Calls `onGained` every time the main window gains the input focus; returns the unsubscribe. */
  onWindowFocusGained(onGained: () => void): () => void;
}

/** The web view's own new-window opening, the last resort for web links. */
const openInNewWindow = (url: string): boolean => window.open(url, '_blank') !== null;

export function createShell(host: Host, openWindow: (url: string) => unknown = openInNewWindow): Shell {
  const windowOperation = (op: 'minimize' | 'hide' | 'drag') => () =>
    host.windowOperation(op).catch((failure: unknown) => console.warn(`[Window] ${op} failed:`, rejectionText(failure)));
  const openNative = async (url: string) => {
    try {
      await host.invoke('open_url_native', { url });
      return true;
    } catch {
      return false;
    }
  };
  return {
    minimizeWindow: windowOperation('minimize'),
    hideWindow: windowOperation('hide'),
    startWindowDrag: windowOperation('drag'),
    openExternal: async (url) => {
      try {
        await host.openLink(url);
      } catch {
        openWindow(url);
      }
    },
    openNative,
    openNativeOrWindow: async (url) => {
      if (!(await openNative(url))) openWindow(url);
    },
    onWindowFocusGained: (onGained) =>
      host.onFocusChanged((focused) => {
        if (focused) onGained();
      }),
  };
}

/** The shell of this page. */
export const shell: Shell = createShell(pageHost);

export const { minimizeWindow, hideWindow, startWindowDrag, openExternal, openNative, openNativeOrWindow, onWindowFocusGained } =
  shell;
