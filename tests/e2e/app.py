"""The real app under test: started by WebKitWebDriver through a small launcher that records its
exit status, driven through the WebDriver session, and looked at through its files."""

import json
import os
import stat
import time
from pathlib import Path

from environment import Run, wait_until
from webdriver import Session, WebDriverError, button

LAUNCHER = """#!/bin/sh
# Runs the app for WebKitWebDriver and keeps its exit status for the tests.
"{korven}" "$@"
echo $? > "{status}"
"""


class App:
    def __init__(self, run: Run, name: str, args: list[str] | None = None):
        self.run = run
        self.status_file = run.root / f"{name}.status"
        launcher = run.root / f"{name}.sh"
        launcher.write_text(LAUNCHER.format(korven=run.korven, status=self.status_file))
        launcher.chmod(launcher.stat().st_mode | stat.S_IXUSR)
        run.log(f"starting the app ({name})")
        self.session = Session(run.driver_port, {
            "webkitgtk:browserOptions": {"binary": str(launcher), "args": args or []},
        })
        self.pid = wait_until(lambda: (run.apps() or [None])[-1], 30, "the korven process")

    # Waiting for what the page shows

    def wait_text(self, text: str, timeout: float = 30):
        wait_until(lambda: text in self.session.body_text(), timeout, f"the page to show {text!r}")

    def status(self) -> str:
        found = self.session.find_all(css="[role=status][data-state]")
        return self.session.attribute(found[0], "data-state") if found else ""

    def wait_status(self, state: str, timeout: float = 60):
        """`state` is "connected", "connecting" or "disconnected" (the main screen's status line)."""
        try:
            wait_until(lambda: self.status() == state, timeout, f"the status line to be {state}")
        except AssertionError as error:
            raise AssertionError(f"{error}; the page shows {self.session.body_text()[:400]!r}") from None

    def press(self, label: str, timeout: float = 30):
        element = self.session.wait_for(xpath=button(label), timeout=timeout, what=f"button {label!r}")
        self.session.click(element)

    def fill(self, css: str, text: str):
        self.session.type(self.session.wait_for(css=css, what=css), text)

    def kept_record(self) -> dict:
        text = self.session.script("return window.localStorage.getItem('korven-storage');")
        return json.loads(text) if text else {}

    def screenshot(self, path: Path):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(self.session.screenshot())

    # Steps

    def sign_in(self, email: str, password: str):
        self.fill("input[type=email]", email)
        self.fill("input[type=password]", password)
        self.press("Войти")
        self.wait_main_screen()

    def wait_main_screen(self, timeout: float = 60):
        self.session.wait_for(css="[role=status][data-state]", timeout=timeout, what="the main screen")

    def exit_status(self) -> int | None:
        try:
            return int(self.status_file.read_text().strip())
        except (OSError, ValueError):
            return None

    def quit_from_tray(self):
        """Ends the app the way a user does: the tray item "Выход"."""
        import tray
        tray.click(self.run.env, self.pid, "Выход")
        wait_until(lambda: not self.run.apps(), 30, "the app to end after Выход")
        self.session.close()

    def close(self):
        self.session.close()
        # The driver ends the launcher; the app (and its engine) may outlive it and are ended here.
        for pid in self.run.apps() + self.run.engines():
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        wait_until(lambda: not self.run.apps() and not self.run.engines(), 20, "the app to end")


def files_of(run: Run) -> dict[str, str]:
    folder = run.app_folder
    return {name: (folder / name).read_text(encoding="utf-8") for name in ("config.json", "config_type.txt")
            if (folder / name).exists()}


def settle(seconds: float):
    time.sleep(seconds)


__all__ = ["App", "WebDriverError", "files_of", "settle"]
