// Custom VLESS links ("vless://uuid@server:port?pbk=..&sid=..&sni=..#name") and server display names.
import { settings } from './settings';
import type { VpnConfig } from './types';

const SCHEME = 'vless://';

/** The server record of a custom link, or null when the text is not a usable link. */
export function parseVlessLink(link: string, defaultSni: string = settings.defaultSni): VpnConfig | null {
  if (!link.startsWith(SCHEME)) return null;
  const withoutName = link.slice(SCHEME.length).split('#')[0] ?? '';
  const [address = '', query = ''] = withoutName.split('?');
  const addressParts = address.split('@');
  if (addressParts.length < 2) return null;
  const [uuid = '', hostPart = ''] = addressParts;
  const host = serverAndPort(hostPart);
  if (host === null) return null;
  // parseInt reads the leading decimal integer (white space and sign allowed) as the link format expects.
  const port = host.portText === undefined ? NaN : Number.parseInt(host.portText, 10);
  const params = new URLSearchParams(query);
  return {
    vless_link: link,
    server: host.server,
    port: Number.isNaN(port) ? null : port,
    uuid,
    public_key: params.get('pbk') ?? '',
    short_id: params.get('sid') ?? '',
    sni: params.get('sni') || defaultSni,
  };
}

/**
 * "server:port", or "[IPv6 address]:port". The address in brackets is read by the standard URL
 * parser, which refuses what is not one and writes it in its canonical form; the server is that
 * address without brackets, as the engine's "server" takes it. Null for an unclosed or invalid one.
 */
function serverAndPort(hostPart: string): { server: string; portText: string | undefined } | null {
  if (!hostPart.startsWith('[')) {
    const [server = '', portText] = hostPart.split(':');
    return { server, portText };
  }
  const close = hostPart.indexOf(']');
  const rest = hostPart.slice(close + 1);
  if (close < 0 || (rest !== '' && !rest.startsWith(':'))) return null;
  let hostname: string;
  try {
    hostname = new URL(`http://${hostPart.slice(0, close + 1)}/`).hostname;
  } catch {
    return null;
  }
  return { server: hostname.slice(1, -1), portText: rest === '' ? undefined : rest.slice(1).split(':')[0] };
}

/** A server name cut to its first word: up to the first "-" or white space. */
export function shortServerName(text: string): string {
  return text.split(/[-\s]/)[0] ?? '';
}

/** The display name of a server: the link's name after its last "#", or the server itself. */
export function serverNameFromLink(link: string, server: string): string {
  const hash = link.lastIndexOf('#');
  const name = hash < 0 ? link : link.slice(hash + 1);
  return shortServerName(name === '' ? server : name);
}
