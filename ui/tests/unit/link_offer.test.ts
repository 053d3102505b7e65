import { afterEach, describe, expect, it } from 'vitest';
import { LINK_EVENT, LINKS_WANTED_EVENT, describeOffer, dismissOffer, linkOffers, listenForLinks } from '../../model/linkOffer';

describe('links handed over from outside', () => {
  afterEach(() => dismissOffer());

  it.each([
    ['vless://id@example.com:443?pbk=k&sid=s#%D0%9C%D0%BE%D0%B9%20%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80', 'Мой сервер', 'example.com:443'],
    ['vless://id@10.0.0.1:8443', '10.0.0.1', '10.0.0.1:8443'],
    ['vless://id@host:1#<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>', 'host:1'],
    ['vless://id@host:1#%E0%A4%A', '%E0%A4%A', 'host:1'], // a broken escape stays as typed
  ])('offers %s as %s at %s', (link, name, address) => {
    expect(describeOffer(link)).toEqual({ usable: true, link, name, address });
  });

  it.each(['https://example.com', 'vless://', 'vless://host:443', 'vless://id@host', 'vless://id@host:99999', 'vless://id@:443'])(
    'refuses %s',
    (link) => {
      expect(describeOffer(link)).toEqual({ usable: false, link });
    },
  );

  it('asks the host for waiting links and takes the latest, ignoring malformed events', () => {
    let asked = 0;
    const onWanted = () => asked++;
    window.addEventListener(LINKS_WANTED_EVENT, onWanted);
    const stop = listenForLinks();
    window.removeEventListener(LINKS_WANTED_EVENT, onWanted);
    expect(asked).toBe(1);
    window.dispatchEvent(new CustomEvent(LINK_EVENT, { detail: '{not json' }));
    window.dispatchEvent(new CustomEvent(LINK_EVENT, { detail: JSON.stringify({ link: 42 }) }));
    expect(linkOffers.getState().offer).toBeNull();
    window.dispatchEvent(new CustomEvent(LINK_EVENT, { detail: JSON.stringify({ link: 'vless://id@a:1#A' }) }));
    window.dispatchEvent(new CustomEvent(LINK_EVENT, { detail: JSON.stringify({ link: 'vless://id@b:2#B' }) }));
    expect(linkOffers.getState().offer).toMatchObject({ usable: true, name: 'B', address: 'b:2' });
    stop();
    window.dispatchEvent(new CustomEvent(LINK_EVENT, { detail: JSON.stringify({ link: 'vless://id@c:3' }) }));
    expect(linkOffers.getState().offer).toMatchObject({ name: 'B' });
  });
});
