"""The service's state on disk: one JSON file, replaced atomically, readable by its owner only."""

import json
import os
import secrets
import tempfile
from pathlib import Path

STATE_VERSION = 1
FILE_NAME = "state.json"


class StateFileError(Exception):
    """The state file exists but cannot be used; it is left untouched."""


def empty_state() -> dict:
    return {
        "version": STATE_VERSION,
        "signing_key": secrets.token_hex(32),
        "next_user_id": 1,
        "users": [],
        "sessions": [],
        "email_tokens": [],
        "link_tokens": [],
        "payments": [],
    }


class StateFile:
    def __init__(self, folder: Path):
        self.folder = Path(folder)
        self.path = self.folder / FILE_NAME

    def load(self) -> dict:
        """Reads the state, or gives a fresh one when there is no file yet."""
        try:
            text = self.path.read_text(encoding="utf-8")
        except FileNotFoundError:
            return empty_state()
        except OSError as error:
            raise StateFileError(f"cannot read {self.path}: {error}") from error
        try:
            state = json.loads(text)
        except ValueError as error:
            raise StateFileError(f"{self.path} is not valid JSON ({error}); "
                                 "fix or move it away, it was not changed") from error
        if not isinstance(state, dict) or state.get("version") != STATE_VERSION:
            raise StateFileError(f"{self.path} has an unknown layout (version "
                                 f"{state.get('version') if isinstance(state, dict) else '?'}); "
                                 "it was not changed")
        fresh = empty_state()
        for key, value in fresh.items():
            if not isinstance(state.get(key), type(value)):
                raise StateFileError(f"{self.path}: member '{key}' is missing or of the wrong kind; "
                                     "it was not changed")
        return state

    def save(self, state: dict) -> None:
        """Writes a temporary file beside the state, flushes it and renames it over the old one."""
        self.folder.mkdir(mode=0o700, parents=True, exist_ok=True)
        text = json.dumps(state, ensure_ascii=False, indent=1, sort_keys=False)
        fd, temporary = tempfile.mkstemp(prefix=".state-", suffix=".json", dir=self.folder)
        try:
            os.fchmod(fd, 0o600)
            with os.fdopen(fd, "w", encoding="utf-8") as out:
                out.write(text)
                out.flush()
                os.fsync(out.fileno())
            os.replace(temporary, self.path)
        except BaseException:
            try:
                os.unlink(temporary)
            except FileNotFoundError:
                pass
            raise
