import { describe, expect, it } from 'vitest';
import { configHash } from '../../model/hash';
import { settings } from '../../model/settings';
import { parseVlessLink, serverNameFromLink } from '../../model/vless';

const SNI = settings.defaultSni;

describe('parseVlessLink', () => {
  it('reads the worked example, keeping the whole link', () => {
    const link = 'vless://abc@203.0.113.5:443?pbk=K1&sid=ab#My';
    expect(parseVlessLink(link)).toEqual({ vless_link: link, server: '203.0.113.5', port: 443, uuid: 'abc', public_key: 'K1', short_id: 'ab', sni: SNI });
  });

  it.each([
    ['sni given', 'vless://u@h:8443?sni=cdn.test&security=reality', { server: 'h', port: 8443, sni: 'cdn.test', public_key: '', short_id: '' }],
    ['empty sni counts as missing', 'vless://u@h:1?sni=&pbk=K1', { sni: SNI, public_key: 'K1' }],
    ['first of repeated names', 'vless://u@h:1?pbk=A&pbk=B', { public_key: 'A' }],
    ['form decoding of values', 'vless://u@h:1?sid=a%2Bb+c', { short_id: 'a+b c' }],
    ['uuid and server are not percent-decoded', 'vless://u%40x@h%2Fy:1', { uuid: 'u%40x', server: 'h%2Fy' }],
    ['a "#" inside the query ends it', 'vless://u@h:1?pbk=K#x?sid=s', { public_key: 'K', short_id: '' }],
    ['text after a second "?" is dropped', 'vless://u@h:1?pbk=K?sid=s', { public_key: 'K', short_id: '' }],
    ['port with trailing junk', 'vless://u@h:443abc', { port: 443 }],
    ['port with leading space and sign', 'vless://u@h: +80', { port: 80 }],
    ['negative port (the host refuses it)', 'vless://u@h:-5', { port: -5 }],
    ['third ":" ignored', 'vless://u@h:10:20', { server: 'h', port: 10 }],
    ['no port', 'vless://u@h?pbk=K', { server: 'h', port: null }],
    ['port without digits', 'vless://u@h:x1', { port: null }],
    ['second "@" ends the host part', 'vless://u@h:1@z', { uuid: 'u', server: 'h', port: 1 }],
    ['empty uuid', 'vless://@h:1', { uuid: '', server: 'h' }],
    ['IPv6 address', 'vless://u@[2001:db8::1]:443?pbk=K', { server: '2001:db8::1', port: 443, public_key: 'K' }],
    ['IPv6 address in its canonical form', 'vless://u@[2001:DB8:0:0::1]:8443', { server: '2001:db8::1', port: 8443 }],
    ['IPv6 address with IPv4 tail', 'vless://u@[::ffff:192.0.2.1]:1', { server: '::ffff:c000:201', port: 1 }],
    ['IPv6 address without port', 'vless://u@[::1]?sid=s', { server: '::1', port: null, short_id: 's' }],
    ['IPv6 address, port as for a name', 'vless://u@[::1]:443abc:9', { server: '::1', port: 443 }],
  ])('%s', (_name, link, expected) => {
    expect(parseVlessLink(link)).toMatchObject({ vless_link: link, ...expected });
  });

  it.each([
    ['another scheme', 'vmess://u@h:1'],
    ['upper-case scheme', 'VLESS://u@h:1'],
    ['no "@"', 'vless://203.0.113.5:443?pbk=K'],
    ['"@" only after the fragment', 'vless://h:1#a@b'],
    ['empty text', ''],
    ['scheme only', 'vless://'],
    ['unclosed IPv6 address', 'vless://u@[2001:db8::1:443'],
    ['not an IPv6 address in brackets', 'vless://u@[2001:db8::g]:443'],
    ['a name in brackets', 'vless://u@[example.com]:443'],
    ['text between "]" and the port', 'vless://u@[::1]x:443'],
  ])('refuses %s', (_name, link) => {
    expect(parseVlessLink(link)).toBeNull();
  });
});

describe('config hash', () => {
  it.each([
    ['abc', '22ci'],
    ['', '0'],
    ['abcdefg', '-jy70d8'],
    ['я', (0x44f).toString(36)],
    ['😀', (((0xd83d * 31) | 0) + 0xde00).toString(36)],
  ])('of %j is %s', (text, hash) => {
    expect(configHash(text)).toBe(hash);
  });

  it('is the same for the same text and differs for a changed one', () => {
    const text = JSON.stringify({ outbounds: [{ type: 'vless', server: 'a' }] });
    expect(configHash(text)).toBe(configHash(String(text)));
    expect(configHash(text)).not.toBe(configHash(text.replace('"a"', '"b"')));
  });
});

describe('server name', () => {
  it.each([
    ['vless://u@h:1#Germany-1', 'h', 'Germany'],
    ['vless://u@h:1#Netherlands Amsterdam', 'h', 'Netherlands'],
    ['vless://u@h:1#', 'node7', 'node7'],
    ['vless://u@my-host:1', 'my-host', 'vless://u@my'],
    ['vless://u@h:1#a#Second-x', 'h', 'Second'],
    ['vless://u@h:1#%F0%9F-x', 'h', '%F0%9F'],
    ['vless://u@h:1#Tab\tName', 'h', 'Tab'],
  ])('of %s with server %s is %s', (link, server, name) => {
    expect(serverNameFromLink(link, server)).toBe(name);
  });
});
