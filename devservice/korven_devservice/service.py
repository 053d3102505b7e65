"""The service's parts put together: state, accounts, subscriptions, payments, Telegram, outbox."""

import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, TextIO

from .accounts import Accounts, normalise_email
from .catalog import PLANS_BY_ID
from .outbox import Outbox
from .payments import Payments
from .real_server import RealServer
from .state_file import StateFile
from .store import Store
from .subscriptions import Subscriptions
from .telegram import Telegram


@dataclass(frozen=True)
class TestAccount:
    email: str
    password: str
    name: str
    telegram_username: str


class DevService:
    def __init__(self, state_dir: Path, root_url: str, api_key: str, log: TextIO,
                 vpn_server: str = "127.0.0.1", vpn_port: int = 4433,
                 real_server: RealServer | None = None, clock: Callable[[], float] = time.time):
        self.root_url = root_url.rstrip("/")
        self.api_url = self.root_url + "/api/v1"
        self.api_key = api_key
        self.store = Store(StateFile(state_dir), clock)
        self.outbox = Outbox(log)
        self.subscriptions = Subscriptions(self.store, self.root_url, vpn_server, vpn_port, real_server)
        self.accounts = Accounts(self.store, self.outbox, self.api_url, self.subscriptions.grant_trial)
        self.payments = Payments(self.store, self.subscriptions, self.root_url)
        self.telegram = Telegram(self.store, self.outbox, self.root_url)

    def ensure_test_account(self, account: TestAccount) -> bool:
        """Creates the ready-to-use account once; later starts keep whatever happened to it."""
        email = normalise_email(account.email)
        with self.store.lock:
            if self.store.user_by_email(email) is not None:
                return False
            user = self.accounts.create_user(email, account.password, account.name, confirmed=True)
            self.subscriptions.grant_trial(user)
            self.subscriptions.extend(user, PLANS_BY_ID["monthly"])
            if self.store.user_by_telegram(account.telegram_username) is None:
                user["telegram_username"] = account.telegram_username
            self.store.save()
            return True
