import { describe, expect, it, vi } from 'vitest';
import { createShell } from '../../model/shell';
import { openTelegramProxy } from '../../model/telegramProxy';
import type { TelegramProxyInfo } from '../../model/types';
import { FakeHost } from './fake_host';

const TG = 'tg://proxy?server=p';
const WEB = 'https://t.me/proxy?server=p';

function shellOver(options: { refuseNative?: string[]; refuseOpener?: boolean } = {}) {
  const host = new FakeHost({ account: false });
  options.refuseNative?.forEach((url) => host.nativeRefuses.add(url));
  host.openerRefuses = options.refuseOpener ?? false;
  const newWindows: string[] = [];
  const shell = createShell(host, (url) => newWindows.push(url));
  return { host, shell, newWindows };
}

describe('links', () => {
  it('a web link goes to the opener, and to a new window when the opener refuses', async () => {
    const allowed = shellOver();
    await allowed.shell.openExternal(WEB);
    expect([allowed.host.opened, allowed.newWindows]).toEqual([[WEB], []]);
    const refused = shellOver({ refuseOpener: true });
    await refused.shell.openExternal(WEB);
    expect([refused.host.opened, refused.newWindows]).toEqual([[], [WEB]]);
  });

  it.each<[string, TelegramProxyInfo | null, string[], string, string[], string[]]>([
    ['no answer', null, [], 'Прокси недоступен. Нужна активная подписка.', [], []],
    ['no proxy available', { available: false, tg_link: TG }, [], 'Прокси недоступен. Нужна активная подписка.', [], []],
    ['the app link', { available: true, tg_link: TG, tme_link: WEB }, [], '', [TG], []],
    ['the web link when the app link is refused', { available: true, tg_link: TG, tme_link: WEB }, [TG], '', [WEB], []],
    ['a new window when both are refused', { available: true, tg_link: TG, tme_link: WEB }, [TG, WEB], '', [], [WEB]],
    ['a refused app link without a web link', { available: true, tg_link: TG }, [TG], 'Не удалось открыть Telegram', [], []],
    ['only a web link', { available: true, tme_link: WEB }, [], '', [WEB], []],
    ['no link at all', { available: true }, [], 'Прокси недоступен', [], []],
  ])('Telegram proxy: %s', async (_name, info, refuseNative, text, nativeOpened, newWindows) => {
    const fixture = shellOver({ refuseNative });
    expect(await openTelegramProxy(info, fixture.shell)).toBe(text);
    expect(fixture.host.nativeOpened).toEqual(nativeOpened);
    expect(fixture.newWindows).toEqual(newWindows);
  });
});

describe('window', () => {
  it('passes the operations to the host; a refusal is only written to the console', async () => {
    const { host, shell } = shellOver();
    await shell.startWindowDrag();
    await shell.minimizeWindow();
    host.windowOperation = () => Promise.reject('no window');
    await expect(shell.hideWindow()).resolves.toBeUndefined();
    expect(host.windowOps).toEqual(['drag', 'minimize']);
    expect(vi.mocked(console.warn)).toHaveBeenCalledWith('[Window] hide failed:', 'no window');
  });
});
