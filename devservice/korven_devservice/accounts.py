"""Accounts: registration with e-mail confirmation, sign-in, password reset and change, sign-out."""

import re

from . import errors
from .credentials import hash_password, verify_password
from .outbox import Outbox
from .store import Store

CLIENT_SESSION_SECONDS = 30 * 86400
WEB_SESSION_SECONDS = 15 * 60
CONFIRM_SECONDS = 24 * 3600
RESET_SECONDS = 3600
MIN_PASSWORD = 8
MAX_PASSWORD = 128
MAX_NAME = 64
FAILED_SIGN_INS = 10  # wrong passwords per address and window before sign-in is paused
FAILED_WINDOW_SECONDS = 15 * 60

EMAIL_PATTERN = re.compile(r"^[^@\s]{1,64}@[^@\s]+\.[^@\s]{2,}$")

NOT_CONFIRMED = "Email не подтверждён. Проверьте почту."
WRONG_CREDENTIALS = "Неверный email или пароль"


def normalise_email(value) -> str:
    if not isinstance(value, str) or not value.strip():
        raise errors.unprocessable("Укажите email")
    email = value.strip().lower()
    if len(email) > 254 or not EMAIL_PATTERN.match(email):
        raise errors.unprocessable("Некорректный email")
    return email


def check_new_password(value, what: str = "Пароль") -> str:
    if not isinstance(value, str):
        raise errors.unprocessable(f"{what}: ожидается строка")
    if len(value) < MIN_PASSWORD:
        raise errors.unprocessable(f"{what} должен быть не менее {MIN_PASSWORD} символов")
    if len(value) > MAX_PASSWORD:
        raise errors.unprocessable(f"{what} должен быть не длиннее {MAX_PASSWORD} символов")
    return value


def public_user(user: dict) -> dict:
    return {"id": user["id"], "email": user["email"], "name": user.get("name")}


class Accounts:
    def __init__(self, store: Store, outbox: Outbox, public_url: str, on_confirmed):
        self.store = store
        self.outbox = outbox
        self.public_url = public_url
        self._on_confirmed = on_confirmed  # grants the trial to a newly confirmed account
        self._failures: dict[str, list[float]] = {}  # address -> times of recent wrong passwords

    def create_user(self, email: str, password: str, name: str | None, confirmed: bool) -> dict:
        return self.store.add_user({
            "email": email,
            "name": name,
            "password": hash_password(password),
            "email_confirmed": confirmed,
            "created_at": self.store.now(),
            "telegram_username": None,
            "subscription": None,
            "trial_used": False,
            "update_interval_seconds": 0,
            "config_revision": 0,
        })

    def register(self, email, password, name) -> dict:
        email = normalise_email(email)
        password = check_new_password(password)
        if name is not None and not isinstance(name, str):
            raise errors.unprocessable("Имя: ожидается строка")
        name = (name or "").strip()[:MAX_NAME] or None
        with self.store.lock:
            if self.store.user_by_email(email) is not None:
                raise errors.conflict("Пользователь с таким email уже зарегистрирован")
            user = self.create_user(email, password, name, confirmed=False)
            self._send_confirmation(user)
            self.store.save()
        return {"message": f"Письмо с подтверждением отправлено на {email}"}

    def resend_verification(self, email) -> dict:
        email = normalise_email(email)
        with self.store.lock:
            user = self.store.user_by_email(email)
            if user is not None and user["email_confirmed"]:
                raise errors.bad_request("Email уже подтверждён. Войдите в аккаунт.")
            if user is not None:
                self._send_confirmation(user)
                self.store.save()
        # The same answer for unknown addresses, so the form does not reveal who is registered.
        return {"message": f"Письмо с подтверждением отправлено на {email}"}

    def confirm_email(self, token: str) -> dict | None:
        with self.store.lock:
            user = self.store.consume_once("email_tokens", token, "confirm")
            if user is None:
                return None
            if not user["email_confirmed"]:
                user["email_confirmed"] = True
                self._on_confirmed(user)
            self.store.save()
            return user

    def forgot_password(self, email) -> dict:
        email = normalise_email(email)
        with self.store.lock:
            user = self.store.user_by_email(email)
            if user is not None:
                token = self.store.issue_once("email_tokens", user, "reset", RESET_SECONDS)
                self.store.save()
                self.outbox.send("mail", email, "Сброс пароля KORVEN",
                                 link=f"{self.public_url}/web/reset-password?token={token}")
        return {"message": "Если аккаунт с таким email существует, мы отправили ссылку для сброса пароля"}

    def reset_user(self, token: str) -> dict | None:
        with self.store.lock:
            return self.store.peek_once("email_tokens", token, "reset")

    def reset_password(self, token: str, new_password: str) -> dict:
        check_new_password(new_password, "Новый пароль")
        with self.store.lock:
            user = self.store.consume_once("email_tokens", token, "reset")
            if user is None:
                raise errors.bad_request("Ссылка для сброса пароля недействительна или устарела")
            user["password"] = hash_password(new_password)
            # Whoever follows the letter owns the mailbox, so the address counts as confirmed.
            if not user["email_confirmed"]:
                user["email_confirmed"] = True
                self._on_confirmed(user)
            self.store.save()
            return user

    def authenticate(self, email, password) -> dict:
        """The user whose e-mail and password these are, confirmed; refusals carry `detail`."""
        email = normalise_email(email)
        if not isinstance(password, str) or not password:
            raise errors.unprocessable("Укажите пароль")
        with self.store.lock:
            user = self.store.user_by_email(email)
            now = self.store.now()
            recent = [t for t in self._failures.get(email, []) if t > now - FAILED_WINDOW_SECONDS]
            if len(recent) >= FAILED_SIGN_INS:
                minutes = int((recent[0] + FAILED_WINDOW_SECONDS - now) // 60) + 1
                raise errors.ApiError(429, f"Слишком много попыток входа. Попробуйте через {minutes} мин.")
        # The hash is checked outside the lock: it is deliberately slow.
        if user is None or not verify_password(password, user["password"]):
            with self.store.lock:
                self._failures[email] = recent + [now]
            raise errors.unauthorized(WRONG_CREDENTIALS)
        with self.store.lock:
            self._failures.pop(email, None)
        if not user["email_confirmed"]:
            raise errors.forbidden(NOT_CONFIRMED)
        return user

    def client_session(self, user: dict, subscription_url: str) -> dict:
        with self.store.lock:
            token = self.store.open_session(user, "client", CLIENT_SESSION_SECONDS)
            self.store.save()
        return {"token": token, "token_type": "bearer", "user": public_user(user),
                "subscription_url": subscription_url}

    def web_login(self, email, password) -> dict:
        user = self.authenticate(email, password)
        with self.store.lock:
            token = self.store.open_session(user, "web", WEB_SESSION_SECONDS)
            self.store.save()
        return {"token": token, "token_type": "bearer", "expires_in": WEB_SESSION_SECONDS,
                "user": public_user(user)}

    def change_password(self, user: dict, current, new) -> dict:
        if not isinstance(current, str) or not current:
            raise errors.unprocessable("Укажите текущий пароль")
        check_new_password(new, "Новый пароль")
        if not verify_password(current, user["password"]):
            raise errors.unauthorized("Неверный текущий пароль")
        if current == new:
            raise errors.bad_request("Новый пароль совпадает с текущим")
        with self.store.lock:
            user["password"] = hash_password(new)
            self.store.save()
        return {"message": "Пароль изменён"}

    def logout(self, token: str) -> dict:
        with self.store.lock:
            self.store.close_session(token)
            self.store.save()
        return {"message": "Вы вышли из аккаунта"}

    def _send_confirmation(self, user: dict) -> None:
        token = self.store.issue_once("email_tokens", user, "confirm", CONFIRM_SECONDS)
        self.outbox.send("mail", user["email"], "Подтвердите email для KORVEN",
                         link=f"{self.public_url}/web/verify-email?token={token}")
