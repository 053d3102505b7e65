"""Starts the desktop stand-ins of desktop_services.py on the run's session bus and ends them."""

import json
import os
import signal
import subprocess
from pathlib import Path

from environment import Run, wait_until

HERE = Path(__file__).resolve().parent
# Debian's interpreter, where python3-gi lives, whatever python3 runs the tests.
PYTHON = "/usr/bin/python3"


class DesktopService:
    def __init__(self, run: Run, *args: str):
        self.process = subprocess.Popen([PYTHON, str(HERE / "desktop_services.py"), *args], env=run.env,
                                        stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True,
                                        start_new_session=True)
        ready = self.process.stdout.readline().strip()
        if ready != "ready":
            self.stop()
            raise RuntimeError(f"the stand-in {args[0]} did not start")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
        self.process.wait(timeout=10)
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class TrayHost(DesktopService):
    """A StatusNotifier watcher with a host registered: a panel that shows tray icons."""

    def __init__(self, run: Run):
        super().__init__(run, "tray-host")


class NotificationServer(DesktopService):
    """org.freedesktop.Notifications that records every notification in a file."""

    def __init__(self, run: Run):
        self.run = run
        self.record = run.root / "notifications.json"
        self.record.unlink(missing_ok=True)
        super().__init__(run, "notifications", str(self.record))

    def received(self) -> list[dict]:
        try:
            return json.loads(self.record.read_text(encoding="utf-8"))
        except (OSError, ValueError):
            return []

    def wait_for(self, count: int) -> list[dict]:
        return wait_until(lambda: len(self.received()) >= count and self.received(), 15,
                          f"{count} notification(s)")

    def click(self, notification_id: int, action: str = "default"):
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                        "/org/freedesktop/Notifications", "--method", "dev.korven.test.Notifications.Click",
                        str(notification_id), action], env=self.run.env, check=True, capture_output=True,
                       timeout=30)
