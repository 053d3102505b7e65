"""Letters and bot messages the service would send: written to its log and kept in memory
(never in the state file) for the developer's outbox page and the tests."""

import collections
import datetime
import sys
import threading
from typing import TextIO

KEEP = 200


class Outbox:
    def __init__(self, log: TextIO = sys.stdout):
        self._log = log
        self._messages: collections.deque = collections.deque(maxlen=KEEP)
        self._lock = threading.Lock()

    def send(self, channel: str, to: str, subject: str, link: str | None = None,
             code: str | None = None) -> None:
        message = {
            "channel": channel,
            "to": to,
            "subject": subject,
            "link": link,
            "code": code,
            "sent_at": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
        }
        with self._lock:
            self._messages.append(message)
        detail = " ".join(part for part in (link, f"code {code}" if code else None) if part)
        print(f"[{channel}] to {to}: {subject}: {detail}", file=self._log, flush=True)

    def messages(self) -> list[dict]:
        with self._lock:
            return list(self._messages)
