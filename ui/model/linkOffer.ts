// vless:// links handed to the program from outside (a browser, a messenger, a second start):
// untrusted text, parsed as a typed custom link is, and offered to the user one at a time.
// Nothing is saved or connected until the user says yes.
import { createStore } from 'zustand/vanilla';
import { parseVlessLink } from './vless';

export const LINK_EVENT = 'korven:link';
export const LINKS_WANTED_EVENT = 'korven:links-wanted';
/** Shown when the offered text is no usable VLESS link. */
export const LINK_NOT_USABLE_TEXT = 'Ссылка не распознана: это не рабочая VLESS ссылка';

export type LinkOffer =
  | { usable: true; link: string; name: string; address: string }
  | { usable: false; link: string };

export const linkOffers = createStore<{ offer: LinkOffer | null }>(() => ({ offer: null }));

/** The server's own name: the link's text after "#", decoded; empty when it has none. */
function linkName(link: string): string {
  const hash = link.indexOf('#');
  if (hash < 0) return '';
  const raw = link.slice(hash + 1);
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

export function describeOffer(link: string): LinkOffer {
  const record = parseVlessLink(link);
  if (!record || !record.uuid || !record.server || record.port === null || record.port < 1 || record.port > 65535)
    return { usable: false, link };
  const host = record.server.includes(':') ? `[${record.server}]` : record.server;
  return { usable: true, link, name: linkName(link) || record.server, address: `${host}:${record.port}` };
}

export function dismissOffer(): void {
  linkOffers.setState({ offer: null });
}

/** Takes the links the host offers from now on (the latest one wins); returns the unsubscribe. */
export function listenForLinks(win: Window = window): () => void {
  const onLink = (event: Event) => {
    const detail = (event as CustomEvent).detail;
    let link: unknown;
    try {
      link = typeof detail === 'string' ? (JSON.parse(detail) as { link?: unknown }).link : null;
    } catch {
      return;
    }
    if (typeof link === 'string') linkOffers.setState({ offer: describeOffer(link) });
  };
  win.addEventListener(LINK_EVENT, onLink);
  win.dispatchEvent(new CustomEvent(LINKS_WANTED_EVENT));
  return () => win.removeEventListener(LINK_EVENT, onLink);
}
