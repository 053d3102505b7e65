"""The Telegram sign-in bot and account linking, played by pages of the service itself."""

import re

from . import errors
from .credentials import new_numeric_code, token_digest
from .outbox import Outbox
from .store import Store

CODE_SECONDS = 300
CODE_ATTEMPTS = 5
LINK_SECONDS = 600
USERNAME_PATTERN = re.compile(r"^[A-Za-z][A-Za-z0-9_]{4,31}$")

WRONG_CODE = "Неверный или устаревший код. Запросите новый командой /login"


def normalise_username(value) -> str:
    if not isinstance(value, str):
        raise errors.unprocessable("Укажите Telegram username")
    username = value.strip()
    if username.startswith("@"):
        username = username[1:]
    if not USERNAME_PATTERN.match(username):
        raise errors.unprocessable("Некорректный Telegram username")
    return username


class Telegram:
    def __init__(self, store: Store, outbox: Outbox, root_url: str):
        self.store = store
        self.outbox = outbox
        self.root_url = root_url
        # Sign-in codes live only as long as the process: username (lower case) -> entry.
        self._codes: dict[str, dict] = {}

    def issue_code(self, username) -> str:
        """The bot's answer to /login."""
        username = normalise_username(username)
        with self.store.lock:
            if self.store.user_by_telegram(username) is None:
                raise errors.not_found("Этот Telegram не привязан к аккаунту KORVEN. "
                                       "Войдите по email и привяжите Telegram в настройках.")
            code = new_numeric_code()
            self._codes[username.lower()] = {"digest": token_digest(code), "attempts": 0,
                                             "expires_at": self.store.now() + CODE_SECONDS}
        self.outbox.send("telegram", "@" + username, "Код для входа в KORVEN", code=code)
        return code

    def sign_in(self, username, code) -> dict:
        username = normalise_username(username)
        if not isinstance(code, str) or not re.fullmatch(r"\d{6}", code):
            raise errors.unprocessable("Код должен состоять из 6 цифр")
        with self.store.lock:
            entry = self._codes.get(username.lower())
            if entry is None or entry["expires_at"] <= self.store.now():
                raise errors.unauthorized(WRONG_CODE)
            entry["attempts"] += 1
            if entry["digest"] != token_digest(code):
                if entry["attempts"] >= CODE_ATTEMPTS:
                    del self._codes[username.lower()]
                raise errors.unauthorized(WRONG_CODE)
            del self._codes[username.lower()]
            user = self.store.user_by_telegram(username)
            if user is None:
                raise errors.unauthorized(WRONG_CODE)
            return user

    def link_state(self, user: dict) -> dict:
        username = user.get("telegram_username")
        return {"linked": bool(username), "telegram_username": username}

    def link_token(self, user: dict) -> dict:
        with self.store.lock:
            token = self.store.issue_once("link_tokens", user, "telegram", LINK_SECONDS)
            self.store.save()
        return {"deep_link": f"{self.root_url}/bot?start=link_{token}", "expires_in": LINK_SECONDS}

    def account_for_link(self, token: str) -> dict | None:
        with self.store.lock:
            return self.store.peek_once("link_tokens", token, "telegram")

    def link(self, token: str, username) -> dict:
        username = normalise_username(username)
        with self.store.lock:
            user = self.store.peek_once("link_tokens", token, "telegram")
            if user is None:
                raise errors.bad_request("Ссылка для привязки недействительна или устарела")
            owner = self.store.user_by_telegram(username)
            if owner is not None and owner["id"] != user["id"]:
                raise errors.conflict("Этот Telegram уже привязан к другому аккаунту")
            self.store.consume_once("link_tokens", token, "telegram")
            user["telegram_username"] = username
            self.store.save()
            return user
