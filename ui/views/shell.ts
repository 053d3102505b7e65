// The link-opening fallback chains and the focus subscription the screens need, over the model's
// window shell operations.
import { onWindowFocus, openInNewWindow, openLink, openUrlNative } from '../model/shell';

export { hideWindow, minimizeWindow, startWindowDrag } from '../model/shell';

/** Opens a web link with the shell's pattern-restricted opener, else in a new browsing window. */
export async function openExternal(url: string): Promise<void> {
  try {
    await openLink(url);
  } catch {
    openInNewWindow(url);
  }
}

/** Opens any link (tg:// included) through the host command; resolves false when the host refuses. */
export async function openNative(url: string): Promise<boolean> {
  try {
    await openUrlNative(url);
    return true;
  } catch {
    return false;
  }
}

/** Opens a web link through the host command, else in a new browsing window. */
export async function openNativeOrWindow(url: string): Promise<void> {
  if (!(await openNative(url))) openInNewWindow(url);
}

/** Calls `onGained` every time the window gains the input focus; returns the unsubscribe. */
export function onWindowFocusGained(onGained: () => void): () => void {
  try {
    return onWindowFocus((focused) => {
      if (focused) onGained();
    });
  } catch {
    window.addEventListener('focus', onGained);
    return () => window.removeEventListener('focus', onGained);
  }
}
