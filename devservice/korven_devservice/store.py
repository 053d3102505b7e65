"""The in-memory state with its one lock, its lookups, and the write-through to the state file."""

import threading
import time
from typing import Callable

from .credentials import new_token, token_digest
from .state_file import StateFile


class Store:
    """Every read and change of the state happens under `lock`; `save` is called with it held."""

    def __init__(self, state_file: StateFile, clock: Callable[[], float] = time.time):
        self.file = state_file
        self.state = state_file.load()
        self.lock = threading.RLock()
        self.now = clock

    @property
    def signing_key(self) -> bytes:
        return bytes.fromhex(self.state["signing_key"])

    def save(self) -> None:
        now = self.now()
        for kind in ("sessions", "email_tokens", "link_tokens"):
            self.state[kind] = [entry for entry in self.state[kind] if entry["expires_at"] > now]
        self.file.save(self.state)

    # Users

    def add_user(self, user: dict) -> dict:
        user["id"] = self.state["next_user_id"]
        self.state["next_user_id"] += 1
        self.state["users"].append(user)
        return user

    def user_by_id(self, user_id: int) -> dict | None:
        return next((u for u in self.state["users"] if u["id"] == user_id), None)

    def user_by_email(self, email: str) -> dict | None:
        return next((u for u in self.state["users"] if u["email"] == email), None)

    def user_by_telegram(self, username: str) -> dict | None:
        wanted = username.lower()
        return next((u for u in self.state["users"]
                     if (u.get("telegram_username") or "").lower() == wanted), None)

    # Bearer sessions: the token goes to the client, only its digest stays here.

    def open_session(self, user: dict, kind: str, lifetime_seconds: int) -> str:
        token = new_token()
        self.state["sessions"].append({
            "token_sha256": token_digest(token),
            "user_id": user["id"],
            "kind": kind,
            "expires_at": self.now() + lifetime_seconds,
        })
        return token

    def session_user(self, token: str, kinds: tuple[str, ...]) -> dict | None:
        digest = token_digest(token)
        now = self.now()
        for session in self.state["sessions"]:
            if session["token_sha256"] == digest and session["kind"] in kinds \
                    and session["expires_at"] > now:
                return self.user_by_id(session["user_id"])
        return None

    def close_session(self, token: str) -> bool:
        digest = token_digest(token)
        before = len(self.state["sessions"])
        self.state["sessions"] = [s for s in self.state["sessions"] if s["token_sha256"] != digest]
        return len(self.state["sessions"]) != before

    # One-time tokens (e-mail confirmation, password reset, Telegram linking).

    def issue_once(self, kind: str, user: dict, purpose: str, lifetime_seconds: int) -> str:
        token = new_token(24)
        self.state[kind] = [t for t in self.state[kind]
                            if not (t["user_id"] == user["id"] and t["purpose"] == purpose)]
        self.state[kind].append({
            "token_sha256": token_digest(token),
            "user_id": user["id"],
            "purpose": purpose,
            "expires_at": self.now() + lifetime_seconds,
        })
        return token

    def peek_once(self, kind: str, token: str, purpose: str) -> dict | None:
        digest = token_digest(token)
        now = self.now()
        for entry in self.state[kind]:
            if entry["token_sha256"] == digest and entry["purpose"] == purpose \
                    and entry["expires_at"] > now:
                return self.user_by_id(entry["user_id"])
        return None

    def consume_once(self, kind: str, token: str, purpose: str) -> dict | None:
        user = self.peek_once(kind, token, purpose)
        if user is not None:
            digest = token_digest(token)
            self.state[kind] = [t for t in self.state[kind] if t["token_sha256"] != digest]
        return user
