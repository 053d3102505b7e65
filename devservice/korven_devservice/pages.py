"""Pages a person opens in the browser: e-mail links, the payment page, the bot stand-in,
the developer's outbox, and the subscription URLs."""

from html import escape

from . import catalog, errors
from .http_server import Request, Router, html_reply, json_reply, text_reply
from .page_layout import message_page, page
from .service import DevService

def add_page_routes(router: Router, service: DevService) -> None:
    accounts, payments, telegram = service.accounts, service.payments, service.telegram
    subscriptions = service.subscriptions

    def index(request: Request):
        return html_reply(page("KORVEN — сервис для разработки", (
            f"<p>API: <code>{escape(service.api_url)}</code></p>"
            '<ul><li><a href="/dev/outbox">Письма и коды</a> (их же пишет журнал сервиса)</li>'
            '<li><a href="/bot">Бот входа через Telegram</a></li></ul>')))

    # E-mail links

    def verify_email(request: Request):
        user = accounts.confirm_email(request.query.get("token", ""))
        if user is None:
            return html_reply(message_page("Ссылка недействительна",
                                           "Ссылка устарела или уже использована. "
                                           "Запросите письмо повторно в приложении."), 400)
        return html_reply(message_page("Email подтверждён",
                                       f"Адрес {user['email']} подтверждён. Теперь войдите в приложении."))

    def reset_form(request: Request, note: str = "", status: int = 200):
        token = request.query.get("token", "") or request.form().get("token", "")
        user = accounts.reset_user(token)
        if user is None:
            return html_reply(message_page("Ссылка недействительна",
                                           "Ссылка для сброса пароля устарела или уже использована."), 400)
        note_html = f'<p style="color:#ff6b6b">{escape(note)}</p>' if note else ""
        return html_reply(page("Новый пароль", (
            f"<p>Аккаунт {escape(user['email'])}</p>{note_html}"
            '<form method="post"><input type="hidden" name="token" value="' + escape(token) + '">'
            '<input type="password" name="password" placeholder="Новый пароль (мин. 8 символов)" '
            'minlength="8" required autofocus><button class="pay" type="submit">Сохранить</button></form>')),
            status)

    def reset_submit(request: Request):
        form = request.form()
        try:
            user = accounts.reset_password(form.get("token", ""), form.get("password", ""))
        except errors.ApiError as error:
            if error.status == 422:
                return reset_form(request, error.detail, 422)
            raise
        return html_reply(message_page("Пароль изменён",
                                       f"Новый пароль для {user['email']} сохранён. Войдите в приложении."))

    # Payment page: the payer completes, declines or cancels the payment here.

    def payment_page(request: Request):
        payment = payments.find(request.params["payment_id"])
        if payment is None:
            raise errors.not_found("Платёж не найден")
        plan = catalog.PLANS_BY_ID[payment["plan_id"]]
        if payment["status"] != "pending":
            outcome = {"completed": "оплачен", "failed": "отклонён", "cancelled": "отменён"}[payment["status"]]
            return html_reply(message_page("Платёж завершён", f"Этот платёж уже {outcome}. "
                                           "Вернитесь в приложение KORVEN."))
        return html_reply(page("Оплата KORVEN", (
            f"<p>Тариф: <b>{escape(plan.name)}</b>, {plan.duration_days} дн.</p>"
            f"<p>К оплате: <b>{payment['amount']} ₽</b></p>"
            '<p class="muted">Тестовая платёжная страница: деньги не списываются.</p>'
            '<form method="post">'
            '<button class="pay" name="action" value="pay" type="submit">Оплатить</button>'
            '<button class="fail" name="action" value="fail" type="submit">Банк отклонил</button>'
            '<button class="cancel" name="action" value="cancel" type="submit">Отмена</button></form>')))

    def payment_submit(request: Request):
        action = request.form().get("action", "")
        outcome = {"pay": "completed", "fail": "failed", "cancel": "cancelled"}.get(action)
        if outcome is None:
            raise errors.bad_request("Неизвестное действие")
        payments.settle(request.params["payment_id"], outcome)
        title, text = {
            "completed": ("Оплата прошла", "Подписка продлена. Вернитесь в приложение KORVEN."),
            "failed": ("Платёж отклонён", "Банк отклонил платёж. Вернитесь в приложение и попробуйте снова."),
            "cancelled": ("Платёж отменён", "Вы отменили оплату. Вернитесь в приложение KORVEN."),
        }[outcome]
        return html_reply(message_page(title, text))

    # The Telegram bot's part, played in the browser.

    def bot(request: Request):
        start = request.query.get("start", "")
        if start.startswith("link_"):
            token = start[len("link_"):]
            user = telegram.account_for_link(token)
            if user is None:
                return html_reply(message_page("Ссылка недействительна",
                                               "Запросите новую ссылку в настройках приложения."), 400)
            return html_reply(page("Привязка Telegram", (
                f"<p>Привязать Telegram к аккаунту {escape(user['email'])}?</p>"
                '<form method="post" action="/bot/link"><input type="hidden" name="token" value="'
                + escape(token) + '"><input name="username" placeholder="Ваш Telegram username" required '
                'autofocus><button class="pay" type="submit">Привязать</button></form>')))
        return html_reply(page("Бот входа KORVEN", (
            "<p>Здесь сервис разработки отвечает вместо бота на команду <b>/login</b>.</p>"
            '<form method="post" action="/bot/login"><input name="username" '
            'placeholder="Telegram username" required autofocus>'
            '<button class="pay" type="submit">/login</button></form>')))

    def bot_login(request: Request):
        username = request.form().get("username", "")
        code = telegram.issue_code(username)
        return html_reply(page("Код для входа", (
            f'<p class="code">{escape(code)}</p><p>Введите этот код в приложении вместе с username. '
            "Код действует 5 минут.</p>")))

    def bot_link(request: Request):
        form = request.form()
        user = telegram.link(form.get("token", ""), form.get("username", ""))
        return html_reply(message_page("Telegram привязан",
                                       f"Аккаунт {user['email']} привязан к @{user['telegram_username']}. "
                                       "Вернитесь в приложение KORVEN."))

    # Developer's outbox

    def outbox(request: Request):
        rows = []
        for message in reversed(service.outbox.messages()):
            what = message["link"] or message["code"] or ""
            shown = (f'<a href="{escape(what)}">{escape(what)}</a>' if message["link"] and
                     what.startswith(("http://", "https://")) else f"<b>{escape(what)}</b>")
            rows.append(f"<tr><td>{escape(message['sent_at'])}</td><td>{escape(message['to'])}</td>"
                        f"<td>{escape(message['subject'])}<br>{shown}</td></tr>")
        table = "<table>" + "".join(rows) + "</table>" if rows else "<p>Пока ничего не отправлено.</p>"
        return html_reply(page("Письма и коды", table))

    # Subscription URLs

    def subscription_user(request: Request) -> dict:
        user = subscriptions.user_by_subscription_token(request.params["token"])
        if user is None:
            raise errors.not_found("Подписка не найдена")
        return user

    def subscription_info(request: Request):
        return json_reply(subscriptions.document(subscription_user(request)))

    def subscription_links(request: Request):
        return text_reply(subscriptions.link_list(subscription_user(request)))

    router.add("GET", "/", index, html=True)
    router.add("GET", "/api/v1/web/verify-email", verify_email, html=True)
    router.add("GET", "/api/v1/web/reset-password", reset_form, html=True)
    router.add("POST", "/api/v1/web/reset-password", reset_submit, html=True)
    router.add("GET", "/pay/{payment_id}", payment_page, html=True)
    router.add("POST", "/pay/{payment_id}", payment_submit, html=True)
    router.add("GET", "/bot", bot, html=True)
    router.add("POST", "/bot/login", bot_login, html=True)
    router.add("POST", "/bot/link", bot_link, html=True)
    router.add("GET", "/dev/outbox", outbox, html=True)
    router.add("GET", "/sub/{token}/info", subscription_info)
    router.add("GET", "/sub/{token}", subscription_links)
