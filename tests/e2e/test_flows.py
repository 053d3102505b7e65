"""End-to-end flows of the real window against the account service and the real engine.
The cases run in order and build on each other, as a user's session would."""

import json
import os
import signal
import subprocess
import time
import unittest
from pathlib import Path

from app import App, files_of
from environment import TEST_EMAIL, TEST_PASSWORD, Run, wait_until
import tray
import window_manager

RUN: Run | None = None
REFRESH_SECONDS = 15
CUSTOM_LINK = ("vless://0b5c3f1e-7a51-4d3e-9d8e-2f6f0c1a9b77@127.0.0.1:4433"
               "?security=reality&pbk=Q2xpZW50LXNpZGUtdGVzdC1rZXktMDEyMzQ1Njc4OWE&sid=0a1b2c3d#Custom-Node")


def setUpModule():
    global RUN
    RUN = Run.current


class Flows(unittest.TestCase):
    app: App | None = None

    @classmethod
    def tearDownClass(cls):
        if cls.app is not None:
            cls.app.close()
            cls.app = None

    def start_app(self, name: str) -> App:
        if Flows.app is not None:
            try:
                Flows.app.quit_from_tray()
            except (AssertionError, tray.TrayError) as error:
                RUN.log(f"tray exit failed ({error}); ending the app")
                Flows.app.close()
        Flows.app = App(RUN, name)
        return Flows.app

    def check_tunnel(self, through: bool):
        """A request from this side to the local VPN server's echo server goes through the tunnel
        (the server sees its own side's address) or, without it, straight over the veth."""
        if RUN.vpn_server is None:
            return
        expected = RUN.vpn_server["web"] if through else RUN.vpn_server["client"]
        seen = []
        try:
            # The routes come up with the engine; a few tries give them time without a timed assertion.
            wait_until(lambda: seen.append(RUN.seen_by_echo_server()) or seen[-1] == expected, 15,
                       f"the echo server to see {expected}")
        except AssertionError:
            self.fail(f"the echo server saw {seen[-1]!r}, not {expected} ({'through' if through else 'outside'}"
                      " the tunnel)")

    def need_app(self) -> App:
        if Flows.app is None:
            self.skipTest("needs the app from the previous case, which did not get that far")
        return Flows.app

    def test_1_email_sign_in_connect_and_disconnect(self):
        # The refresh timer of the test account ticks every few seconds, for the refresh case.
        RUN.service_call("POST", f"/dev/users/{TEST_EMAIL}/subscription",
                         {"update_interval_seconds": REFRESH_SECONDS})
        app = self.start_app("first-start")
        app.wait_text("Войти", 60)
        app.sign_in(TEST_EMAIL, TEST_PASSWORD)
        self.assertEqual(app.status(), "disconnected")
        self.check_tunnel(through=False)

        app.press("ПОДКЛЮЧИТЬ")
        app.wait_status("connected", 90)
        app.wait_text("ОТКЛЮЧИТЬ")
        self.check_tunnel(through=True)
        self.assertIn("Защищено", app.session.body_text())
        files = files_of(RUN)
        self.assertEqual(files.get("config_type.txt"), "server_config (with smart routing)")
        document = json.loads(files["config.json"])
        self.assertEqual(document["inbounds"][0]["address"], ["172.19.0.1/30"], "the server config was migrated")
        self.assertEqual(len(RUN.engines()), 1)
        app.screenshot(RUN.artifacts / "main-connected.png")

        app.press("ОТКЛЮЧИТЬ")
        app.wait_status("disconnected", 30)
        self.assertIn("Не подключено", app.session.body_text())
        wait_until(lambda: not RUN.engines(), 20, "the engine to stop")
        self.check_tunnel(through=False)

    def test_2_restart_signs_in_from_the_kept_record(self):
        self.need_app()
        app = self.start_app("restart")
        app.wait_main_screen()
        self.assertFalse(app.session.find_all(css="input[type=password]"), "nothing had to be typed")
        self.assertEqual(app.kept_record()["state"]["user"]["email"], TEST_EMAIL)

    def test_3_engine_killed_30s_after_connecting_is_retried_once(self):
        app = self.need_app()
        app.press("ПОДКЛЮЧИТЬ")
        app.wait_status("connected", 90)
        connected_at = time.monotonic()
        [first] = RUN.engines()
        time.sleep(max(0.0, 30 - (time.monotonic() - connected_at)))
        RUN.log(f"killing the engine {first} from outside")
        os.kill(first, signal.SIGKILL)

        seen = set()

        def reconnected():
            seen.update(set(RUN.engines()) - {first})
            return app.status() == "connected" and RUN.engines() and first not in RUN.engines()

        wait_until(reconnected, 90, "the automatic reconnect")
        # One more health period and a bit: no second attempt follows a successful retry.
        deadline = time.monotonic() + 12
        while time.monotonic() < deadline:
            seen.update(set(RUN.engines()) - {first})
            time.sleep(0.5)
        self.assertEqual(len(seen), 1, f"engines started after the kill: {sorted(seen)}")
        self.assertEqual(app.status(), "connected")

    def test_4_changed_configuration_reconnects_on_refresh(self):
        app = self.need_app()
        if app.status() != "connected":
            app.press("ПОДКЛЮЧИТЬ")
            app.wait_status("connected", 90)
        [before] = RUN.engines()
        old_uuid = json.loads(files_of(RUN)["config.json"])["outbounds"][0]["uuid"]
        RUN.service_call("POST", f"/dev/users/{TEST_EMAIL}/rotate-config")
        wait_until(lambda: before not in RUN.engines() and RUN.engines(), REFRESH_SECONDS * 3 + 30,
                   "the refresh to restart the engine")
        app.wait_status("connected", 60)
        new_uuid = json.loads(files_of(RUN)["config.json"])["outbounds"][0]["uuid"]
        self.assertNotEqual(new_uuid, old_uuid)
        self.check_tunnel(through=True)  # the server knows the new user too
        app.press("ОТКЛЮЧИТЬ")
        app.wait_status("disconnected", 30)

    def test_5_sign_out_keeps_custom_link_and_auto_connect(self):
        app = self.need_app()
        app.press("Настройки")
        app.fill("textarea", CUSTOM_LINK)
        app.press("Сохранить")
        app.wait_text("Сохранено")
        switch = app.session.wait_for(css="[role=switch]")
        if app.session.attribute(switch, "aria-checked") != "true":
            app.session.click(switch)
        wait_until(lambda: app.kept_record()["state"]["autoConnect"] is True, 10, "auto-connect to be kept")
        app.press("Выйти из аккаунта")
        app.session.wait_for(css="input[type=password]", timeout=30, what="the sign-in form")
        state = app.kept_record()["state"]
        self.assertEqual((state["customVlessLink"], state["autoConnect"]), (CUSTOM_LINK, True))
        self.assertIsNone(state["token"])
        self.assertIsNone(state["subscriptionUrl"])

    def test_6_closing_the_window_hides_it_and_the_process_stays(self):
        app = self.need_app()
        app.sign_in(TEST_EMAIL, TEST_PASSWORD)
        # Auto-connect is on and the custom link wins.
        app.wait_status("connected", 90)
        self.assertEqual(files_of(RUN).get("config_type.txt"), "local_fallback (no smart routing)")
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)], env=RUN.env,
                                capture_output=True, text=True).stdout.split()
        self.assertTrue(window, "the window is shown")
        # As the window manager's close button would; a key chord (alt+F4) reaches the window manager
        # only through the keyboard, where a run once left the window active and focused, the app
        # idle, and no close request ever arriving.
        window_manager.close_window(RUN.env["DISPLAY"], int(window[0]))
        try:
            wait_until(lambda: not subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)],
                                                  env=RUN.env, capture_output=True, text=True).stdout.split(),
                       20, "the window to hide")
        except AssertionError:
            self.log_window_state(app)
            raise
        time.sleep(2)
        self.assertIn(app.pid, RUN.apps())
        self.assertEqual(len(RUN.engines()), 1, "the VPN stays up while the window is hidden")

    @staticmethod
    def log_window_state(app: App):
        """What the display and the app's threads were doing when the window would not hide."""
        def output(*argv):
            result = subprocess.run(list(argv), env=RUN.env, capture_output=True, text=True, timeout=60)
            return (result.stdout + result.stderr).strip()
        RUN.log(f"windows of the app: {output('xdotool', 'search', '--pid', str(app.pid)) or 'none'}; "
                f"shown: {output('xdotool', 'search', '--onlyvisible', '--pid', str(app.pid)) or 'none'}; "
                f"active: {output('xdotool', 'getactivewindow')}; focus: {output('xdotool', 'getwindowfocus')}")
        for window in output("xdotool", "search", "--pid", str(app.pid)).split():
            RUN.log(f"window {window}: " + output("xprop", "-id", window, "WM_NAME", "WM_STATE", "_NET_WM_STATE"))
        threads = Path(f"/proc/{app.pid}/task")
        for task in sorted(threads.iterdir()) if threads.exists() else []:
            try:
                state = (task / "stat").read_text().rsplit(")", 1)[1].split()[0]
                RUN.log(f"thread {task.name} {(task / 'comm').read_text().strip()}: state {state}, "
                        f"waiting in {(task / 'wchan').read_text() or '-'}")
            except OSError:
                pass  # the thread ended meanwhile

    def test_7_tray_exit_stops_the_engine_and_ends_with_status_0(self):
        app = self.need_app()
        self.assertTrue(RUN.engines(), "the engine runs before the exit")
        tray.click(RUN.env, app.pid, "Выход")
        wait_until(lambda: not RUN.apps(), 30, "the app to end")
        self.assertFalse(RUN.engines())
        wait_until(lambda: app.exit_status() is not None, 10, "the launcher to note the exit status")
        self.assertEqual(app.exit_status(), 0)
        app.session.close()
        Flows.app = None


if __name__ == "__main__":
    unittest.main()
