"""The program among the desktop's own services: one instance per session (a later start brings
the running window forward and ends with 0), closing on a desktop with and without a tray host,
the login autostart entry and the background start, and notifications through the session's
notification server."""

import configparser
import subprocess
import time
import unittest
from pathlib import Path

from app import App
from desktop_services_client import NotificationServer, TrayHost
from environment import Run, wait_until
from test_shell import invoke, window_info, window_of, xprop
import window_manager

LINK = "vless://00000000-0000-4000-8000-000000000001@127.0.0.1:443?security=reality#Test"


def start_again(run: Run, *args: str) -> subprocess.CompletedProcess:
    """The program started once more, as a menu entry, a link or the autostart does."""
    return subprocess.run([str(run.korven), *args], env=run.env, capture_output=True, text=True, timeout=60)


def iconic(run: Run, window: str) -> bool:
    return "Iconic" in xprop(run, window, "WM_STATE")


def active_window(run: Run) -> int:
    text = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], env=run.env, capture_output=True,
                          text=True).stdout
    return int(text.rsplit(" ", 1)[1].strip(), 16) if "window id" in text else 0


def wait_shown_and_focused(test: unittest.TestCase, run: Run, window: str):
    wait_until(lambda: window_info(run, window)["state"] == "IsViewable" and not iconic(run, window), 15,
               "the window to come forward")
    wait_until(lambda: active_window(run) == int(window, 0), 15, "the window to have the focus")


class WithoutTrayHost(unittest.TestCase):
    """No StatusNotifier watcher on the bus, as on GNOME as installed: nothing shows a tray icon."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = Run.current
        cls.app = App(cls.run_, "no-tray")
        wait_until(lambda: cls.app.session.script(
            "return document.documentElement.hasAttribute('data-korven-host')"), 30, "the page to be hosted")
        cls.window = window_of(cls.run_, cls.app.pid)

    @classmethod
    def tearDownClass(cls):
        cls.app.close()

    def test_a_close_minimizes_and_a_second_start_brings_the_window_back_and_ends_with_0(self):
        run = self.run_
        window_manager.close_window(run.env["DISPLAY"], int(self.window, 0))
        wait_until(lambda: iconic(run, self.window), 10, "the window to minimize")
        self.assertTrue(run.alive(self.app.pid))

        again = start_again(run)
        self.assertEqual(again.returncode, 0, again.stderr)
        wait_shown_and_focused(self, run, self.window)
        self.assertEqual(run.apps(), [self.app.pid])  # the second start ended; the first runs on

        # The page's own close button follows the same rule.
        self.assertTrue(invoke(self.app, None, kind="window", op="hide")["ok"])
        wait_until(lambda: iconic(run, self.window), 10, "the window to minimize")
        self.assertEqual(start_again(run, LINK).returncode, 0)  # a link hands over too
        wait_shown_and_focused(self, run, self.window)
        self.app.press("Отмена")

    def test_b_a_tray_host_coming_later_makes_close_hide(self):
        run = self.run_
        with TrayHost(run):
            # The watcher is followed on the bus; a close right after it came may still minimize.
            time.sleep(2)
            window_manager.close_window(run.env["DISPLAY"], int(self.window, 0))
            wait_until(lambda: window_info(run, self.window)["state"] == "IsUnMapped" and not iconic(run, self.window),
                       10, "the window to hide")
            self.assertEqual(start_again(run).returncode, 0)
            wait_shown_and_focused(self, run, self.window)
        # Gone again: close minimizes once more.
        time.sleep(2)
        window_manager.close_window(run.env["DISPLAY"], int(self.window, 0))
        wait_until(lambda: iconic(run, self.window), 10, "the window to minimize")
        self.assertEqual(start_again(run).returncode, 0)
        wait_shown_and_focused(self, run, self.window)

    def test_c_an_autostart_while_running_leaves_the_window_alone(self):
        run = self.run_
        self.assertTrue(invoke(self.app, None, kind="window", op="minimize")["ok"])
        wait_until(lambda: iconic(run, self.window), 10, "the window to minimize")
        self.assertEqual(start_again(run, "--background").returncode, 0)
        time.sleep(2)
        self.assertTrue(iconic(run, self.window))
        self.assertEqual(start_again(run).returncode, 0)
        wait_shown_and_focused(self, run, self.window)

    def offer(self) -> dict:
        return self.app.session.script("""
            const dialog = document.querySelector('[role=dialog]');
            if (!dialog) return null;
            const text = (id) => dialog.querySelector(`[data-testid=${id}]`)?.textContent ?? null;
            return {name: text('link-offer-name'), address: text('link-offer-address'),
                    alert: dialog.querySelector('[role=alert]')?.textContent ?? null};""")

    def kept_link(self):
        return (self.app.kept_record().get("state") or {}).get("customVlessLink")

    def test_d_a_handed_over_link_is_only_offered_and_saved_on_yes(self):
        run = self.run_
        hostile = ("vless://00000000-0000-4000-8000-000000000001@127.0.0.1:443"
                   "#<img src=x onerror=document.title='owned'>")
        for link, name, answer in ((LINK, "Test", "Отмена"), (hostile, "<img src=x onerror=document.title='owned'>",
                                                              "Использовать")):
            with self.subTest(answer=answer):
                self.assertEqual(start_again(run, link).returncode, 0)
                offer = wait_until(self.offer, 15, "the link's question")
                self.assertEqual(offer, {"name": name, "address": "127.0.0.1:443", "alert": None})
                self.assertIsNone(self.kept_link())  # nothing saved before the answer
                self.app.press(answer)
                wait_until(lambda: self.offer() is None, 10, "the question to close")
        self.assertEqual(self.kept_link(), hostile)
        self.assertNotEqual(self.app.session.script("return document.title"), "owned")

        self.assertEqual(start_again(run, "VLESS://no-server-here").returncode, 0)
        offer = wait_until(self.offer, 15, "the link's error")
        self.assertEqual(offer, {"name": None, "address": None,
                                 "alert": "Ссылка не распознана: это не рабочая VLESS ссылка"})
        self.app.press("Закрыть")
        self.assertEqual(self.kept_link(), hostile)
        self.app.session.script("window.localStorage.clear()")


class LoginStart(unittest.TestCase):
    """The autostart entry the settings switch writes, and the start it makes."""

    def entry(self) -> Path:
        return Path(Run.current.env["XDG_CONFIG_HOME"]) / "autostart" / "com.korven.client.desktop"

    def read_entry(self) -> configparser.SectionProxy:
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(self.entry(), encoding="utf-8")
        return parser["Desktop Entry"]

    def test_the_switch_writes_and_removes_the_entry_and_reads_its_real_state(self):
        run = Run.current
        app = App(run, "login-start")
        try:
            self.assertEqual(invoke(app, "start_at_login")["value"], False)
            turned_on = invoke(app, "set_start_at_login", {"enabled": True})
            self.assertEqual((turned_on["ok"], turned_on["value"]), (True, True), turned_on)
            entry = self.read_entry()
            self.assertEqual(entry["Type"], "Application")
            self.assertEqual(entry["Exec"], f"{run.korven} --background")
            self.assertEqual(entry["X-GNOME-Autostart-enabled"], "true")
            self.assertNotIn("MimeType", entry)
            self.assertEqual(invoke(app, "start_at_login")["value"], True)

            # Switched off outside the program (a desktop's own startup settings): off here too.
            self.entry().write_text(self.entry().read_text(encoding="utf-8").replace(
                "X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"), encoding="utf-8")
            self.assertEqual(invoke(app, "start_at_login")["value"], False)
            self.entry().write_text("[Desktop Entry]\nType=Application\nName=KORVEN\nExec=korven\nHidden=true\n")
            self.assertEqual(invoke(app, "start_at_login")["value"], False)

            turned_off = invoke(app, "set_start_at_login", {"enabled": False})
            self.assertEqual((turned_off["ok"], turned_off["value"]), (True, False), turned_off)
            self.assertFalse(self.entry().exists())
            self.assertTrue(invoke(app, "set_start_at_login", {"enabled": False})["ok"])  # already off

            refused = invoke(app, "set_start_at_login", {"enabled": "yes"})
            self.assertEqual(refused["ok"], False)
            self.assertIn("expected a boolean", refused["error"])
            self.assertFalse(self.entry().exists())
        finally:
            app.close()
            self.entry().unlink(missing_ok=True)

    def test_a_background_start_hides_the_window_only_where_a_tray_icon_leads_back(self):
        run = Run.current
        with TrayHost(run):
            app = App(run, "background-tray", ["--background"])
            try:
                wait_until(lambda: app.session.script("return document.readyState") == "complete", 30, "the page")
                time.sleep(1)
                self.assertEqual(
                    subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid), "--name", "^KORVEN$"],
                                   env=run.env, capture_output=True, text=True).stdout.strip(), "")
                self.assertEqual(start_again(run).returncode, 0)
                wait_shown_and_focused(self, run, window_of(run, app.pid))
            finally:
                app.close()
        app = App(run, "background-no-tray", ["--background"])
        try:
            window = window_of(run, app.pid)
            wait_until(lambda: window_info(run, window)["state"] == "IsViewable", 15, "the window to show")
        finally:
            app.close()


class Notifications(unittest.TestCase):
    def test_connection_notices_reach_the_notification_server_and_a_click_shows_the_window(self):
        run = Run.current
        with NotificationServer(run) as server:
            app = App(run, "notifications")
            try:
                wait_until(lambda: app.session.script("return document.readyState") == "complete", 30, "the page")
                window = window_of(run, app.pid)
                self.assertTrue(invoke(app, None, kind="window", op="minimize")["ok"])
                wait_until(lambda: iconic(run, window), 10, "the window to minimize")

                texts = {"reconnecting": "Соединение VPN прервалось. Переподключаемся…",
                         "restored": "Соединение VPN восстановлено.",
                         "dropped": "Соединение VPN прервалось. Трафик идёт без VPN.",
                         "failed": "Не удалось восстановить соединение VPN. Трафик идёт без VPN."}
                for count, (event, body) in enumerate(texts.items(), start=1):
                    with self.subTest(event=event):
                        reply = invoke(app, "notify_connection", {"event": event})
                        self.assertEqual(reply["ok"], True, reply)
                        shown = server.wait_for(count)[-1]
                        self.assertEqual((shown["summary"], shown["body"]), ("KORVEN", body))
                        self.assertEqual(shown["desktop_entry"], "com.korven.client")
                        self.assertIn("default", shown["actions"])

                refused = invoke(app, "notify_connection", {"event": "<b>anything</b>"})
                self.assertEqual((refused["ok"], refused["error"]),
                                 (False, "notify_connection: unknown event <b>anything</b>"))
                self.assertEqual(len(server.received()), 4)

                server.click(server.received()[-1]["id"])
                wait_shown_and_focused(self, run, window)
            finally:
                app.close()
