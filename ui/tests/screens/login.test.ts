import { describe, expect, it } from 'vitest';
import { screenSession } from './harness/lifecycle';
import { FakeHost } from './harness/fakeHost';

const screens = screenSession();

describe('sign-in screen', () => {
  it('signs in by e-mail and lands on the main screen', async () => {
    const { page, host } = await screens.open();
    await page.getByPlaceholder('Email').fill('anna@example.org');
    await page.getByPlaceholder('Пароль').fill('correct-horse');
    await page.getByPlaceholder('Пароль').press('Enter');
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).waitFor();
    expect(host.service.calls('POST /client/auth')[0]?.body).toEqual({ email: 'anna@example.org', password: 'correct-horse' });
    expect(await page.getByPlaceholder('Email').count()).toBe(0);
  });

  it('shows the service text for a refused sign-in and the fallback when it gives none', async () => {
    const host = new FakeHost();
    const { page } = await screens.open({}, host);
    await page.getByPlaceholder('Email').fill('anna@example.org');
    await page.getByPlaceholder('Пароль').fill('wrong');
    await page.getByRole('button', { name: 'Войти' }).click();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Неверный email или пароль');
    host.service.on('POST /client/auth', { status: 500, body: { detail: 'Сервис недоступен' } });
    await page.getByRole('button', { name: 'Войти' }).click();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Сервис недоступен');
  });

  it('sends an unconfirmed e-mail to the verify panel, where the letter can be sent again', async () => {
    const host = new FakeHost();
    host.service.on('POST /client/auth', { status: 403, body: { detail: 'Email не подтверждён' } });
    const { page } = await screens.open({}, host);
    await page.getByPlaceholder('Email').fill('new@example.org');
    await page.getByPlaceholder('Пароль').fill('whatever1');
    await page.getByRole('button', { name: 'Войти' }).click();
    await page.getByText('Email не подтверждён. Проверьте почту.').waitFor();
    await page.getByText('new@example.org').waitFor();
    await page.getByRole('button', { name: 'Отправить письмо повторно' }).click();
    await page.getByText('Письмо отправлено', { exact: true }).waitFor();
    expect(host.service.calls('POST /web/resend-verification')[0]?.body).toEqual({ email: 'new@example.org' });
    await page.getByRole('button', { name: 'Вернуться ко входу' }).click();
    await expect.poll(() => page.getByPlaceholder('Email').inputValue()).toBe('new@example.org');
  });

  it('registers without the empty name and shows the verify panel', async () => {
    const { page, host } = await screens.open();
    await page.getByRole('button', { name: 'Регистрация' }).click();
    await page.getByPlaceholder('Email').fill('new@example.org');
    await page.getByPlaceholder('Пароль (мин. 8 символов)').fill('short');
    await page.getByRole('button', { name: 'Зарегистрироваться' }).click();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Пароль должен быть не менее 8 символов');
    expect(host.service.calls('POST /web/register')).toHaveLength(0);
    await page.getByPlaceholder('Пароль (мин. 8 символов)').fill('long-enough');
    await page.getByRole('button', { name: 'Зарегистрироваться' }).click();
    await page.getByText('Письмо отправлено на почту').waitFor();
    expect(host.service.calls('POST /web/register')[0]?.body).toEqual({ email: 'new@example.org', password: 'long-enough' });
    await page.getByRole('button', { name: 'Отправить письмо повторно' }).waitFor();
  });

  it('asks for a password-reset letter and shows the answer in green', async () => {
    const { page, host } = await screens.open();
    await page.getByRole('button', { name: 'Забыли пароль?' }).click();
    await page.getByText('Введите email, и мы отправим ссылку для сброса пароля').waitFor();
    await page.getByPlaceholder('Email').fill('anna@example.org');
    await page.getByRole('button', { name: 'Сбросить пароль' }).click();
    await page.getByRole('status').getByText('Ссылка для сброса отправлена').waitFor();
    expect(host.service.calls('POST /web/forgot-password')[0]?.body).toEqual({ email: 'anna@example.org' });
    expect(await page.getByRole('button', { name: 'Вход', exact: true }).count()).toBe(0);
  });

  it('keeps six digits in the code field and checks the Telegram form before any request', async () => {
    const { page, host } = await screens.open();
    await page.getByRole('button', { name: 'Telegram', exact: true }).click();
    const code = page.getByPlaceholder('Код из бота (6 цифр)');
    await code.pressSequentially('12a 3-45');
    expect(await code.inputValue()).toBe('12345');
    await code.pressSequentially('6789');
    expect(await code.inputValue()).toBe('123456');
    await code.fill('12345');

    // An empty name (spaces pass the required check) is reported before the code is looked at.
    await page.getByPlaceholder('Telegram username').fill('   ');
    await page.getByRole('button', { name: 'Войти' }).click();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Введите Telegram username');
    await page.getByPlaceholder('Telegram username').fill('@@anna');
    await page.getByRole('button', { name: 'Войти' }).click();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Введите 6-значный код из бота');
    expect(host.service.calls('POST /client/auth')).toHaveLength(0);

    await code.fill('123456');
    await page.getByRole('button', { name: 'Войти' }).click();
    await page.getByRole('button', { name: 'ПОДКЛЮЧИТЬ' }).waitFor();
    expect(host.service.calls('POST /client/auth')[0]?.body).toEqual({ telegram_username: '@anna', auth_code: '123456' });
  });

  it('keeps typed texts but clears messages when switching the sign-in method, and opens the bot', async () => {
    const { page, host } = await screens.open();
    await page.getByPlaceholder('Email').fill('anna@example.org');
    await page.getByPlaceholder('Пароль').fill('wrong');
    await page.getByRole('button', { name: 'Войти' }).click();
    await page.getByRole('alert').waitFor();
    await page.getByRole('button', { name: 'Telegram', exact: true }).click();
    await expect.poll(() => page.getByText(/^1\. Откройте бот/).textContent()).toBe('1. Откройте бот @korven_authbot');
    await page.getByRole('button', { name: 'Открыть бот' }).click();
    expect(await page.getByRole('alert').count()).toBe(0);
    await expect.poll(() => host.opened).toEqual(['https://t.me/korven_authbot']);
    await page.getByRole('button', { name: 'Email', exact: true }).click();
    await expect.poll(() => page.getByPlaceholder('Email').inputValue()).toBe('anna@example.org');
    expect(await page.getByPlaceholder('Пароль').inputValue()).toBe('wrong');
  });

  it('shows the busy text and disables the button while signing in', async () => {
    const host = new FakeHost();
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    host.service.on('POST /client/auth', async () => {
      await held;
      return { status: 401, body: {} };
    });
    const { page } = await screens.open({}, host);
    await page.getByPlaceholder('Email').fill('anna@example.org');
    await page.getByPlaceholder('Пароль').fill('x');
    await page.getByRole('button', { name: 'Войти' }).click();
    const busy = page.getByRole('button', { name: 'Вход...' });
    await busy.waitFor();
    expect(await busy.isDisabled()).toBe(true);
    release();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Ошибка авторизации');
  });

  it('applies a late registration success after the user switched to the sign-in part', async () => {
    const host = new FakeHost();
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    host.service.on('POST /web/register', async () => {
      await held;
      return { status: 200, body: {} };
    });
    const { page } = await screens.open({}, host);
    await page.getByRole('button', { name: 'Регистрация' }).click();
    await page.getByPlaceholder('Имя (необязательно)').fill('Анна');
    await page.getByPlaceholder('Email').fill('new@example.org');
    await page.getByPlaceholder('Пароль (мин. 8 символов)').fill('long-enough');
    await page.getByRole('button', { name: 'Зарегистрироваться' }).click();
    await page.getByRole('button', { name: 'Регистрация...' }).waitFor();
    await page.getByRole('button', { name: 'Вход', exact: true }).click();
    await page.getByRole('button', { name: 'Забыли пароль?' }).waitFor();
    release();
    await page.getByText('Проверьте email для подтверждения').waitFor();
    expect(host.service.calls('POST /web/register')[0]?.body).toEqual({ email: 'new@example.org', password: 'long-enough', name: 'Анна' });
  });
});
