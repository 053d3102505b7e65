"""The JSON API under /api/v1: every endpoint the client calls, plus the development levers."""

from . import errors
from .http_server import Request, Router, json_reply
from .service import DevService

PREFIX = "/api/v1"


def add_api_routes(router: Router, service: DevService) -> None:
    accounts, subscriptions = service.accounts, service.subscriptions
    payments, telegram = service.payments, service.telegram

    def client_user(request: Request) -> dict:
        user = service.store.session_user(request.bearer(), ("client",))
        if user is None:
            raise errors.unauthorized("Сессия истекла. Войдите снова.")
        return user

    def optional_client_user(request: Request) -> dict | None:
        if not request.header("authorization"):
            return None
        return client_user(request)

    def web_call(request: Request) -> dict:
        request.require_api_key(service.api_key)
        return request.json()

    # Sign-in

    def client_auth(request: Request):
        body = request.json()
        if "telegram_username" in body or "auth_code" in body:
            user = telegram.sign_in(body.get("telegram_username"), body.get("auth_code"))
        else:
            user = accounts.authenticate(body.get("email"), body.get("password"))
        return json_reply(accounts.client_session(user, subscriptions.subscription_url(user)))

    def web_register(request: Request):
        body = web_call(request)
        return json_reply(accounts.register(body.get("email"), body.get("password"), body.get("name")), 201)

    def web_resend(request: Request):
        return json_reply(accounts.resend_verification(web_call(request).get("email")))

    def web_forgot(request: Request):
        return json_reply(accounts.forgot_password(web_call(request).get("email")))

    def web_login(request: Request):
        body = web_call(request)
        return json_reply(accounts.web_login(body.get("email"), body.get("password")))

    def web_change_password(request: Request):
        request.require_api_key(service.api_key)
        user = service.store.session_user(request.bearer(), ("web",))
        if user is None:
            raise errors.unauthorized("Сессия истекла. Войдите снова.")
        body = request.json()
        return json_reply(accounts.change_password(user, body.get("current_password"),
                                                   body.get("new_password")))

    def web_logout(request: Request):
        request.require_api_key(service.api_key)
        return json_reply(accounts.logout(request.bearer()))

    # Subscription

    def best_config(request: Request):
        return json_reply(subscriptions.best_config(client_user(request)))

    def status(request: Request):
        return json_reply(subscriptions.record(client_user(request)))

    # Payments

    def plans(request: Request):
        return json_reply(payments.plans(optional_client_user(request)))

    def payment_methods(request: Request):
        return json_reply(payments.methods(request.query.get("plan_id")))

    def create_payment(request: Request):
        user = client_user(request)
        return json_reply(payments.create(user, request.json()))

    def payment_status(request: Request):
        return json_reply(payments.status(client_user(request), request.params["payment_id"]))

    # Telegram

    def telegram_proxy(request: Request):
        return json_reply(subscriptions.telegram_proxy(client_user(request)))

    def check_linked(request: Request):
        return json_reply(telegram.link_state(client_user(request)))

    def generate_link_token(request: Request):
        return json_reply(telegram.link_token(client_user(request)))

    # Development levers (API key): change a user's configuration, expire or adjust a subscription,
    # read the outbox.

    def dev_user(request: Request) -> dict:
        request.require_api_key(service.api_key)
        with service.store.lock:
            user = service.store.user_by_email(request.params["email"].strip().lower())
        if user is None:
            raise errors.not_found("Пользователь не найден")
        return user

    def dev_rotate(request: Request):
        return json_reply(subscriptions.rotate_config(dev_user(request)))

    def dev_expire(request: Request):
        return json_reply(subscriptions.expire(dev_user(request)))

    def dev_adjust(request: Request):
        user = dev_user(request)
        return json_reply(subscriptions.adjust(user, request.json()))

    def dev_outbox(request: Request):
        request.require_api_key(service.api_key)
        return json_reply({"messages": service.outbox.messages()})

    routes = [
        ("POST", "/client/auth", client_auth),
        ("POST", "/web/register", web_register),
        ("POST", "/web/resend-verification", web_resend),
        ("POST", "/web/forgot-password", web_forgot),
        ("POST", "/web/login", web_login),
        ("POST", "/web/change-password", web_change_password),
        ("POST", "/web/logout", web_logout),
        ("GET", "/client/best-config", best_config),
        ("GET", "/client/status", status),
        ("GET", "/payment/plans", plans),
        ("GET", "/payment/payment-methods", payment_methods),
        ("POST", "/payment/create", create_payment),
        ("GET", "/payment/status/{payment_id}", payment_status),
        ("GET", "/proxy/telegram", telegram_proxy),
        ("GET", "/telegram/check-linked", check_linked),
        ("POST", "/telegram/generate-link-token", generate_link_token),
        ("POST", "/dev/users/{email}/rotate-config", dev_rotate),
        ("POST", "/dev/users/{email}/expire", dev_expire),
        ("POST", "/dev/users/{email}/subscription", dev_adjust),
        ("GET", "/dev/outbox", dev_outbox),
    ]
    for method, path, handler in routes:
        router.add(method, PREFIX + path, handler)
