// What a user sees at 380 × 600: nothing cut off, overlapping or run together, the spacings of the
// screens, immediate press feedback, Russian word forms and form checks, and the page's own face.
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { screenSession } from './harness/lifecycle';
import { FakeHost } from './harness/fakeHost';
import { settled } from './harness/settled';
import { DAY, HOUR, subscriptionEnding } from '../fakes/fake_service';

const screens = screenSession();

const LONG_ERRORS = [
  'sing-box crashed. Log: FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: operation not permitted',
  'sing-box crashed. Log: FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: permission denied (os error 13) while opening /dev/net/tun',
];
const LONG_SERVER = 'Netherlands_Amsterdam_Premium_01_Reserve_Backbone';

/** Distance in px from the bottom of `above` to the top of `below`. */
async function gapBetween(above: Locator, below: Locator) {
  const [a, b] = [await above.boundingBox(), await below.boundingBox()];
  return Math.round((b!.y - (a!.y + a!.height)) * 2) / 2;
}

describe('main screen fits the window', () => {
  it.each([
    { name: 'not connected', setup: () => new FakeHost(), act: async () => {} },
    {
      name: 'expiring subscription and a long error',
      setup: () => {
        const host = new FakeHost();
        host.service.subscription = subscriptionEnding(2 * DAY + 5 * HOUR);
        host.engine.failures = [...LONG_ERRORS];
        return host;
      },
      act: async (page: Page) => {
        await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
        await page.getByRole('alert').waitFor();
      },
    },
    {
      name: 'expired subscription and a long error',
      setup: () => {
        const host = new FakeHost();
        host.service.subscription = { status: 'expired', plan: 'trial', expires_at: new Date(Date.now() - DAY).toISOString(), days_remaining: 0 };
        host.engine.failures = [...LONG_ERRORS];
        return host;
      },
      act: async (page: Page) => {
        await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
        await page.getByRole('alert').waitFor();
      },
    },
    {
      name: 'connecting, expiring',
      setup: () => {
        const host = new FakeHost();
        host.service.subscription = subscriptionEnding(5 * HOUR);
        host.hold((call) => call.cmd.startsWith('connect'));
        return host;
      },
      act: async (page: Page) => {
        await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
        await page.getByRole('button', { name: 'ПОДКЛЮЧЕНИЕ...' }).waitFor();
      },
    },
    {
      name: 'connected to a server with a long name',
      setup: () => {
        const host = new FakeHost();
        host.service.serverName = LONG_SERVER;
        return host;
      },
      act: async (page: Page) => {
        await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).click();
        await page.getByRole('button', { name: 'ОТКЛЮЧИТЬ' }).waitFor();
      },
    },
  ])('$name: every part whole, in order, without scrolling', async ({ setup, act }) => {
    const { page } = await screens.openMain(setup());
    await act(page);
    await settled(page);
    const report = await page.evaluate(() => {
      const screen = document.querySelector<HTMLElement>('[data-view="main"] > *')!;
      const view = screen.getBoundingClientRect();
      const parts = [...screen.children].filter((el) => !el.hasAttribute('aria-hidden'));
      const boxes = parts.map((el) => el.getBoundingClientRect());
      const ring = document.querySelector('[class*="_ring_"]')!.getBoundingClientRect();
      const outside = [...screen.querySelectorAll('button, [role="status"], [role="alert"], [class*="_info_"]'), ...parts]
        .map((el) => ({ el, box: el.getBoundingClientRect() }))
        .filter(({ box }) => box.top < view.top - 0.5 || box.bottom > view.bottom + 0.5 || box.left < view.left || box.right > view.right)
        .map(({ el }) => el.textContent);
      const overlapping = boxes.slice(1).filter((box, i) => box.top < boxes[i]!.bottom - 0.5).length;
      return {
        scrolls: screen.scrollHeight > screen.clientHeight,
        outside,
        overlapping,
        ringInside: ring.top >= view.top && ring.bottom <= view.bottom,
        settingsInWindow: boxes.at(-1)!.bottom <= window.innerHeight,
      };
    });
    expect(report).toEqual({ scrolls: false, outside: [], overlapping: 0, ringInside: true, settingsInWindow: true });
  });

  it('keeps 32 px between emblem, status and button when there is room', async () => {
    const { page } = await screens.openMain();
    await settled(page);
    const status = page.getByRole('status');
    const button = page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' });
    await expect.poll(() => gapBetween(page.locator('[class*="_emblem_"]').first(), status)).toBe(32);
    await expect.poll(() => gapBetween(status, button)).toBe(32);
  });

  it('shortens a long server name with an ellipsis, apart from its label, with the whole name as tooltip', async () => {
    const host = new FakeHost();
    host.service.serverName = LONG_SERVER;
    const { page } = await screens.openMain(host);
    const value = page.getByTitle(LONG_SERVER);
    await expect.poll(() => value.textContent()).toBe(LONG_SERVER);
    const label = page.getByText('Сервер', { exact: true });
    const seen = await value.evaluate((el) => ({
      cut: el.scrollWidth > el.clientWidth,
      ellipsis: getComputedStyle(el).textOverflow,
      right: el.getBoundingClientRect().right,
      cardRight: el.parentElement!.getBoundingClientRect().right,
    }));
    expect(seen).toMatchObject({ cut: true, ellipsis: 'ellipsis' });
    expect(seen.right).toBeLessThanOrEqual(seen.cardRight + 0.5);
    // Boxes are read once the card's entrance (a scale) has played out, however slow the machine.
    await expect
      .poll(async () => {
        const [l, v] = [await label.boundingBox(), await value.boundingBox()];
        return v!.x - (l!.x + l!.width);
      })
      .toBeGreaterThanOrEqual(12);
  });

  it('answers the settings button at once: 105 % under the pointer, 95 % while pressed', async () => {
    const { page } = await screens.openMain();
    await settled(page);
    const button = page.getByRole('button', { name: 'Настройки' });
    // Samples the scale for 0.3 s after the event; the fade-in's 0.5 s delay would hold it at 1.
    const sampleAfter = (event: string) =>
      button.evaluate((el, type) => {
        const seen = el as HTMLElement & { range?: Promise<[number, number]> };
        seen.range = new Promise<[number, number]>((resolve) => {
          el.addEventListener(
            type,
            () => {
              const start = performance.now();
              const scales: number[] = [];
              const look = () => {
                scales.push(new DOMMatrix(getComputedStyle(el).transform).a);
                if (performance.now() - start < 300) requestAnimationFrame(look);
                else resolve([Math.min(...scales), Math.max(...scales)]);
              };
              requestAnimationFrame(look);
            },
            { once: true },
          );
        });
      }, event);
    /** The smallest and largest scale seen in those 0.3 s. */
    const range = () => button.evaluate((el) => (el as HTMLElement & { range?: Promise<[number, number]> }).range!);
    const scale = () => button.evaluate((el) => new DOMMatrix(getComputedStyle(el).transform).a);

    await sampleAfter('pointerenter');
    await button.hover();
    expect((await range())[1]).toBeGreaterThan(1);
    await expect.poll(scale).toBeCloseTo(1.05, 3);
    await sampleAfter('pointerdown');
    await page.mouse.down();
    expect((await range())[0]).toBeLessThan(1.04);
    await expect.poll(scale).toBeCloseTo(0.95, 3);
    await page.mouse.up();
  });
});

describe('spacings of the settings and payment screens', () => {
  it.each([
    {
      name: '"Оплатить" sits 16 px below the payment methods',
      gap: 16,
      measure: async (page: Page, host: FakeHost) => {
        void host;
        await page.getByRole('button', { name: 'Настройки' }).click();
        await page.getByRole('button', { name: /подписку/ }).click();
        await page.getByText('Месяц', { exact: true }).click();
        await page.getByRole('radio', { name: 'Банковская карта' }).click();
        await settled(page);
        return gapBetween(page.getByRole('radiogroup'), page.getByRole('button', { name: 'Оплатить' }));
      },
    },
    {
      name: '"Вернуться" sits 24 px below the waiting dots',
      gap: 24,
      measure: async (page: Page) => {
        await page.getByRole('button', { name: 'Настройки' }).click();
        await page.getByRole('button', { name: /подписку/ }).click();
        await page.getByText('Месяц', { exact: true }).click();
        await page.getByRole('radio', { name: 'Банковская карта' }).click();
        await page.getByRole('button', { name: 'Оплатить' }).click();
        await page.getByRole('heading', { name: 'Ожидание оплаты', level: 3 }).waitFor();
        await settled(page);
        return gapBetween(page.locator('[class*="_pollingDots_"]'), page.getByRole('button', { name: 'Вернуться' }));
      },
    },
    {
      name: 'the proxy error sits 8 px below its button',
      gap: 8,
      measure: async (page: Page, host: FakeHost) => {
        host.service.on('GET /proxy/telegram', { status: 200, body: { available: false } });
        await page.getByRole('button', { name: 'Настройки' }).click();
        await page.getByRole('button', { name: 'Подключить прокси' }).click();
        const error = page.getByRole('alert');
        await error.waitFor();
        await settled(page);
        return gapBetween(page.getByRole('button', { name: 'Подключить прокси' }), error);
      },
    },
  ])('$name', async ({ gap, measure }) => {
    const { page, host } = await screens.openMain();
    expect(await measure(page, host)).toBe(gap);
  });

  it('lets the version line rise 10 px as it fades in, like the sections above it', async () => {
    const { page } = await screens.openMain();
    await page.getByRole('button', { name: 'Настройки' }).click();
    const wrapper = page.getByText('KORVEN v1.2.8').locator('..');
    await wrapper.waitFor({ state: 'attached' });
    expect(await wrapper.evaluate((el) => el.style.transform)).toBe('translateY(10px)');
    await expect.poll(() => wrapper.evaluate((el) => getComputedStyle(el).transform)).toBe('none');
  });
});

describe('settings values', () => {
  it('wrap at spaces first and break a long e-mail anywhere, inside their column', async () => {
    const host = new FakeHost();
    const name = 'Анна-Мария Константинопольская фон Штауфенберг';
    const email = 'a.very.long.address.for.the.test@subdomain.example-company.org';
    host.service.name = name;
    host.service.email = email;
    const { page } = await screens.open({ signedIn: true, kept: { user: { id: 7, email, name } } }, host);
    await page.getByRole('button', { name: 'Настройки' }).click();
    const check = (text: string) =>
      page.getByText(text, { exact: true }).evaluate((el) => {
        const row = el.parentElement!.getBoundingClientRect();
        const box = el.getBoundingClientRect();
        const node = el.firstChild!;
        const words = (node.textContent ?? '').split(' ');
        let at = 0;
        const splitWords = words.filter((word) => {
          const range = document.createRange();
          range.setStart(node, at);
          range.setEnd(node, at + word.length);
          at += word.length + 1;
          return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1;
        });
        return {
          lines: Math.round(box.height / parseFloat(getComputedStyle(el).lineHeight)),
          overflow: Math.max(box.width - row.width * 0.6, box.right - row.right) > 0.5 ? [box.width, box.right, row.width, row.right] : null,
          splitWords,
        };
      });
    await page.getByText(email, { exact: true }).waitFor();
    const [nameSeen, emailSeen] = [await check(name), await check(email)];
    expect(nameSeen).toMatchObject({ overflow: null, splitWords: [] });
    expect(nameSeen.lines).toBeGreaterThan(1);
    expect(emailSeen).toMatchObject({ overflow: null, splitWords: [email] });
  });
});

describe('Russian word forms and units', () => {
  it('counts days and devices with the right plural and keeps numbers with their units', async () => {
    const host = new FakeHost();
    const plans = [
      { days: 1, devices: 1, texts: ['1\u00a0день', '1\u00a0устройство'] },
      { days: 2, devices: 3, texts: ['2\u00a0дня', '3\u00a0устройства'] },
      { days: 11, devices: 11, texts: ['11\u00a0дней', '11\u00a0устройств'] },
      { days: 21, devices: 22, texts: ['21\u00a0день', '22\u00a0устройства'] },
      { days: 180, devices: 5, texts: ['180\u00a0дней', '5\u00a0устройств'] },
      { days: 30, devices: 2, texts: ['1\u00a0месяц', '2\u00a0устройства'] },
    ];
    host.service.on('GET /payment/plans', {
      status: 200,
      body: plans.map((p, i) => ({ id: `p${i}`, name: `Тариф ${i}`, price: 100 + i, duration_days: p.days, device_limit: p.devices, is_current: false })),
    });
    const { page } = await screens.openMain(host);
    await page.getByRole('button', { name: 'Настройки' }).click();
    await page.getByRole('button', { name: /подписку/ }).click();
    await page.getByText('Тариф 0', { exact: true }).waitFor();
    const metas = await page.locator('[class*="_planMeta_"]').evaluateAll((els) => els.map((el) => [...el.children].map((c) => c.textContent)));
    expect(metas).toEqual(plans.map((p) => p.texts));
    expect(await page.locator('[class*="_planPrice_"]').first().textContent()).toBe('100\u00a0₽');
  });
});

describe('sign-in forms check their fields in Russian, never with the engine bubble', () => {
  it.each([
    { form: 'e-mail sign-in', fields: {}, message: 'Введите email' },
    { form: 'e-mail sign-in', fields: { Email: 'anna' }, message: 'Введите корректный email' },
    { form: 'e-mail sign-in', fields: { Email: 'anna@example.org' }, message: 'Введите пароль' },
    { form: 'registration', fields: { 'Имя (необязательно)': 'Анна' }, message: 'Введите email' },
    { form: 'registration', fields: { Email: 'new@example.org' }, message: 'Введите пароль' },
    { form: 'registration', fields: { Email: 'new@example.org', 'Пароль (мин. 8 символов)': 'short' }, message: 'Пароль должен быть не менее 8 символов' },
    { form: 'password reset', fields: { Email: 'anna@@example' }, message: 'Введите корректный email' },
    { form: 'Telegram sign-in', fields: {}, message: 'Введите Telegram username' },
    { form: 'Telegram sign-in', fields: { 'Telegram username': 'anna' }, message: 'Введите 6-значный код из бота' },
  ])('$form with $fields: "$message"', async ({ form, fields, message }) => {
    const { page, host } = await screens.open();
    const submit = {
      'e-mail sign-in': 'Войти',
      registration: 'Зарегистрироваться',
      'password reset': 'Сбросить пароль',
      'Telegram sign-in': 'Войти',
    }[form]!;
    if (form === 'registration') await page.getByRole('button', { name: 'Регистрация' }).click();
    if (form === 'password reset') await page.getByRole('button', { name: 'Забыли пароль?' }).click();
    if (form === 'Telegram sign-in') await page.getByRole('button', { name: 'Telegram', exact: true }).click();
    for (const [field, text] of Object.entries(fields)) await page.getByPlaceholder(field, { exact: true }).fill(text);
    await page.getByRole('button', { name: submit, exact: true }).click();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe(message);
    // The engine's own check would have stopped the submission before the page could answer.
    expect(await page.locator('form').evaluate((el: HTMLFormElement) => el.noValidate)).toBe(true);
    expect(host.service.calls('POST /client/auth').length + host.service.calls('POST /web/register').length).toBe(0);
  });
});

describe('page face', () => {
  it('draws Latin, Cyrillic and the rouble sign in the face the page carries, with the font service out of reach', async () => {
    const { page } = await screens.open();
    await page.getByPlaceholder('Email').waitFor();
    const seen = await page.evaluate(async () => {
      const text = 'Хитрее любых блокировок KORVEN 1 490 ₽ ё Ё @korven_authbot';
      await document.fonts.load('15px "KORVEN Jost"', text);
      const context = document.createElement('canvas').getContext('2d')!;
      const width = (font: string) => {
        context.font = font;
        return context.measureText(text).width;
      };
      const files = performance
        .getEntriesByType('resource')
        .map((e) => new URL(e.name))
        .filter((u) => u.pathname.endsWith('.woff2'))
        .map((u) => u.origin === location.origin);
      return {
        // Equal widths over two different fallbacks: the glyph came from the carried face.
        notOwn: [...text].filter((c) => {
          context.font = '15px "KORVEN Jost", monospace';
          const a = context.measureText(c).width;
          context.font = '15px "KORVEN Jost", serif';
          return a !== context.measureText(c).width;
        }),
        bodyUsesIt: width(`15px ${getComputedStyle(document.body).fontFamily}`) === width('15px "KORVEN Jost", monospace'),
        filesFromPage: files.length > 0 && files.every(Boolean),
      };
    });
    expect(seen).toEqual({ notOwn: [], bodyUsesIt: true, filesFromPage: true });
  });
});
