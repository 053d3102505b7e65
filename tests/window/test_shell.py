"""The window shell of the real app: one app start for the window, the bridge and the tray (with
a tray host on the bus); a second start for kept local storage and quitting with a running
engine; stop signals."""

import http.server
import os
import re
import signal
import subprocess
import threading
import time
import unittest
import uuid

import tray
import window_manager
from app import App
from desktop_services_client import TrayHost
from environment import Run, wait_until

SCREEN = (1280, 900)  # the display environment.Run starts
RECORD = {"vless_link": "vless://00000000-0000-4000-8000-000000000001@127.0.0.1:443",
          "server": "127.0.0.1", "port": 443, "uuid": "00000000-0000-4000-8000-000000000001",
          "public_key": "jNXHt1yRo0vDuchQlIP6Z0ZvjT3KtzVI-T4E7RoLJS0", "short_id": "0123abcd",
          "sni": "www.microsoft.com"}


def window_of(run: Run, pid: int) -> str:
    """The X id of the main window (the tray's fallback icon is a window of the same process)."""
    def search(*how):
        return set(subprocess.run(["xdotool", "search", "--all", "--pid", str(pid), *how], env=run.env,
                                  capture_output=True, text=True).stdout.split())

    def find():
        # xdotool matches names without regard to case; the group leader is called "korven".
        found = [window for window in search("--classname", "^korven$")
                 if 'WM_NAME(STRING) = "KORVEN"' in xprop(run, window, "WM_NAME")]
        return found[0] if len(found) == 1 else None
    return wait_until(find, 30, "the main window")


def window_info(run: Run, window: str) -> dict:
    text = subprocess.run(["xwininfo", "-id", window], env=run.env, capture_output=True, text=True).stdout

    def number(label: str) -> int:
        return int(re.search(rf"{label}:\s+(-?\d+)", text).group(1))

    return {"x": number("Absolute upper-left X"), "y": number("Absolute upper-left Y"),
            "width": number("Width"), "height": number("Height"),
            "state": re.search(r"Map State: (\w+)", text).group(1)}


def dbusmenu(env: dict, name: str, path: str, method: str, *args: str) -> str:
    # "--" keeps arguments such as -1 from being read as options.
    return subprocess.run(["gdbus", "call", "--session", "--dest", name, "--object-path", path, "--method",
                           f"com.canonical.dbusmenu.{method}", "--", *args],
                          env=env, capture_output=True, text=True, timeout=30).stdout


def xprop(run: Run, window: str, *names: str) -> str:
    return subprocess.run(["xprop", "-id", window, *names], env=run.env, capture_output=True, text=True).stdout


class RecordingServer:
    """A loopback HTTP server that counts what reaches it (nothing should)."""

    def __init__(self):
        self.paths = []
        recorded = self.paths

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                recorded.append(self.path)
                body = b"<script>window.webkit?.messageHandlers?.korven?.postMessage('{}')</script>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def invoke(app: App, command: str, args=None, kind="invoke", **members):
    """Sends one request through the page's bridge events and answers the reply object."""
    request = {"kind": kind, "cmd": command, "args": args or {}} if kind == "invoke" else {"kind": kind, **members}
    return app.session.call("POST", "/execute/async", {"script": """
        const [request, done] = arguments;
        const id = 'window-test-' + Math.random();
        window.addEventListener('korven:ipc-reply', function listen(event) {
          const reply = JSON.parse(event.detail);
          if (reply.id !== id) return;
          window.removeEventListener('korven:ipc-reply', listen);
          done(reply);
        });
        window.dispatchEvent(new CustomEvent('korven:ipc', {detail: JSON.stringify({...request, id})}));
        """, "args": [request]})


class ShellWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.run_ = Run.current
        # A panel with a tray: closing hides the window (test_desktop has the desktop without one).
        cls.tray_host = TrayHost(cls.run_)
        cls.app = App(cls.run_, "window")
        cls.app.session.call("POST", "/timeouts", {"script": 120000})
        wait_until(lambda: cls.app.session.script(
            "return document.documentElement.hasAttribute('data-korven-host')"), 30, "the page to be hosted")
        cls.window = window_of(cls.run_, cls.app.pid)

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.tray_host.stop()

    def test_a_window_is_undecorated_centred_and_not_smaller_than_the_minimum(self):
        info = window_info(self.run_, self.window)
        self.assertEqual((info["width"], info["height"]), (380, 600))
        self.assertEqual(info["state"], "IsViewable")
        self.assertLessEqual(abs(info["x"] - (SCREEN[0] - 380) // 2), 1, info)
        self.assertLessEqual(abs(info["y"] - (SCREEN[1] - 600) // 2), 1, info)
        self.assertIn("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0", xprop(self.run_, self.window, "_NET_FRAME_EXTENTS"))
        self.assertIn("minimum size: 340 by 500", xprop(self.run_, self.window, "WM_NORMAL_HINTS"))
        self.assertIn('"KORVEN"', xprop(self.run_, self.window, "_NET_WM_NAME"))
        self.assertIn("Icon (16 x 16)", xprop(self.run_, self.window, "_NET_WM_ICON"))

        subprocess.run(["xdotool", "windowsize", "--sync", self.window, "200", "200"], env=self.run_.env,
                       timeout=10)
        time.sleep(0.5)
        shrunk = window_info(self.run_, self.window)
        self.assertEqual((shrunk["width"], shrunk["height"]), (340, 500))
        subprocess.run(["xdotool", "windowsize", self.window, "380", "600"], env=self.run_.env, timeout=10)

    def test_b_invoke_goes_through_the_real_bridge(self):
        self.assertEqual(invoke(self.app, "get_vpn_status")["value"], False)
        reply = invoke(self.app, "get_vpn_status")
        self.assertEqual((reply["ok"], reply["value"]), (True, False))
        missing = invoke(self.app, "Get_vpn_status")
        self.assertEqual((missing["ok"], missing["error"]), (False, "command Get_vpn_status not found"))
        refused = invoke(self.app, None, kind="open", url="tg://resolve?domain=korven")
        self.assertFalse(refused["ok"])
        self.assertIn("not allowed", refused["error"])
        unknown = invoke(self.app, None, kind="window", op="maximize")
        self.assertEqual(unknown["error"], "unknown window operation maximize")

    def test_c_the_page_world_and_foreign_pages_cannot_reach_the_host(self):
        session = self.app.session
        # The handler lives in the bridge's isolated world only; the page's own world has no route.
        self.assertEqual(session.script("return typeof window.webkit?.messageHandlers?.korven"), "undefined")
        server = RecordingServer()
        try:
            # A foreign frame and a frame of the page's own origin: both refused.
            session.script("""
                for (const src of [arguments[0] + '/frame', 'korven://localhost/index.html']) {
                  const frame = document.createElement('iframe');
                  frame.src = src;
                  frame.className = 'window-test-frame';
                  document.body.appendChild(frame);
                }""", server.url)
            # A foreign navigation of the top frame: refused.
            session.script("setTimeout(() => { window.location.href = arguments[0] + '/top'; }, 0)", server.url)
            time.sleep(3)
            self.assertEqual(server.paths, [])
            self.assertTrue(session.call("GET", "/url").startswith("korven://localhost/"))
            hosted = session.script("""
                return [...document.querySelectorAll('iframe.window-test-frame')].map((frame) => {
                  try { return frame.contentDocument?.documentElement?.hasAttribute('data-korven-host') ?? false; }
                  catch { return false; }
                });""")
            self.assertEqual(hosted, [False, False])
            session.script("document.querySelectorAll('iframe.window-test-frame').forEach((f) => f.remove())")
            self.assertEqual(invoke(self.app, "get_vpn_status")["value"], False)  # the bridge still answers
        finally:
            server.close()

    def test_d_close_request_hides_and_the_tray_brings_the_window_back(self):
        env = self.run_.env
        # As the window manager's close button asks (see the end-to-end close case for why not alt+F4).
        window_manager.close_window(env["DISPLAY"], int(self.window, 0))
        wait_until(lambda: window_info(self.run_, self.window)["state"] == "IsUnMapped", 10, "the window to hide")
        time.sleep(1)
        self.assertTrue(self.run_.alive(self.app.pid))
        self.assertIsNone(self.app.exit_status())

        # The focus notification arrives when the tray's "show" gives the window the focus.
        self.app.session.script("""
            window.windowTestFocus = [];
            window.addEventListener('korven:focus', (event) => window.windowTestFocus.push(JSON.parse(event.detail)));
            """)
        tray.click(env, self.app.pid, "Открыть KORVEN")
        wait_until(lambda: window_info(self.run_, self.window)["state"] == "IsViewable", 10, "the window to show")
        wait_until(lambda: {"focused": True} in (self.app.session.script("return window.windowTestFocus") or []),
                   10, "a focus notification")
        self.assertEqual(invoke(self.app, "get_vpn_status")["value"], False)  # the page lived on

    def test_e_title_bar_drags_and_minimizes_the_window(self):
        env = self.run_.env
        before = window_info(self.run_, self.window)
        # A press on the title bar's drag strip starts a system move loop from the view's last press.
        subprocess.run(["xdotool", "mousemove", "--sync", str(before["x"] + 150), str(before["y"] + 20),
                        "mousedown", "1"], env=env, timeout=10)
        time.sleep(0.5)
        for step in range(1, 6):
            subprocess.run(["xdotool", "mousemove", "--sync", str(before["x"] + 150 + 12 * step),
                            str(before["y"] + 20 + 8 * step)], env=env, timeout=10)
            time.sleep(0.1)
        subprocess.run(["xdotool", "mouseup", "1"], env=env, timeout=10)
        wait_until(lambda: (window_info(self.run_, self.window)["x"], window_info(self.run_, self.window)["y"])
                   == (before["x"] + 60, before["y"] + 40), 10, "the window to follow the pointer")

        # A plain click: the button is up again before a drag message arrives. The drag is refused
        # and the window stays put while the free pointer moves on.
        placed = window_info(self.run_, self.window)
        subprocess.run(["xdotool", "mousemove", "--sync", str(placed["x"] + 120), str(placed["y"] + 22),
                        "click", "1"], env=env, timeout=10)
        time.sleep(0.5)
        refused = invoke(self.app, None, kind="window", op="drag")
        self.assertEqual(refused["ok"], False)
        self.assertEqual(refused["error"], "no mouse button is held down to drag the window with")
        subprocess.run(["xdotool", "mousemove", "--sync", str(placed["x"] + 250), str(placed["y"] + 120)],
                       env=env, timeout=10)
        time.sleep(0.5)
        after = window_info(self.run_, self.window)
        self.assertEqual((after["x"], after["y"]), (placed["x"], placed["y"]))

        self.assertEqual(invoke(self.app, None, kind="window", op="minimize")["ok"], True)
        wait_until(lambda: "Iconic" in xprop(self.run_, self.window, "WM_STATE"), 10, "the window to minimize")
        tray.click(env, self.app.pid, "Открыть KORVEN")
        wait_until(lambda: "Normal" in xprop(self.run_, self.window, "WM_STATE"), 10, "the window to come back")

    def test_f_tray_menu_has_its_six_entries(self):
        name, path = tray.find_menu(self.run_.env, self.app.pid)
        layout = dbusmenu(self.run_.env, name, path, "GetLayout", "0", "-1", "[]")
        entries = []
        for _, properties in re.findall(r"\((\d+), \{([^{}]*)\}, @av \[\]\)", layout):
            if "'separator'" in properties:
                entries.append("-")
            else:
                entries.append(re.search(r"'label': <'([^']*)'>", properties).group(1))
        self.assertEqual(entries, ["Открыть KORVEN", "-", "Подключить", "Отключить", "-", "Выход"])


class ShellRestart(unittest.TestCase):
    def connect(self, app: App):
        app.session.call("POST", "/timeouts", {"script": 120000})
        wait_until(lambda: app.session.script("return document.readyState") == "complete", 30, "the page")
        connected = invoke(app, "connect_vpn", {"config": RECORD})
        self.assertEqual((connected["ok"], connected.get("value")), (True, True), connected)
        self.assertTrue(Run.current.engines())

    def test_stop_signals_stop_the_engine_and_end_with_0(self):
        run = Run.current
        for stop in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=stop.name):
                app = App(run, f"signal-{stop.name}")
                try:
                    self.connect(app)
                    os.kill(app.pid, stop)
                    wait_until(lambda: not run.apps(), 30, f"the app to end after {stop.name}")
                    wait_until(lambda: app.exit_status() is not None, 10, "the exit status")  # noqa: B023 (waited for here)
                    self.assertEqual(app.exit_status(), 0)
                    self.assertEqual(run.engines(), [])
                finally:
                    app.close()

    def test_local_storage_is_kept_and_quit_stops_the_engine_and_ends_with_0(self):
        run = Run.current
        value = uuid.uuid4().hex
        first = App(run, "storage-1")
        try:
            wait_until(lambda: first.session.script("return document.readyState") == "complete", 30, "the page")
            first.session.script("window.localStorage.setItem('korven-window-test', arguments[0])", value)
        finally:
            first.close()  # killed, as a crash or power loss would

        second = App(run, "storage-2")
        try:
            second.session.call("POST", "/timeouts", {"script": 120000})
            wait_until(lambda: second.session.script("return document.readyState") == "complete", 30, "the page")
            self.assertEqual(second.session.script("return window.localStorage.getItem('korven-window-test')"), value)

            self.connect(second)
            tray.click(run.env, second.pid, "Выход")
            wait_until(lambda: not run.apps(), 30, "the app to end after Выход")
            wait_until(lambda: second.exit_status() is not None, 10, "the exit status")
            self.assertEqual(second.exit_status(), 0)
            self.assertEqual(run.engines(), [])
        finally:
            second.close()
