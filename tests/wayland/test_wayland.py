"""The window on Wayland, read from weston's scene graph: a native toplevel of the program's
application id at 380 × 600, no decorations of the compositor's, the bridge, minimize, and close
without and with a tray host, with a second start bringing the window back."""

import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "window"))

from app import App  # noqa: E402
from desktop_services_client import TrayHost  # noqa: E402
from environment import Run, wait_until  # noqa: E402
from test_shell import invoke  # noqa: E402

# Weston's desktop shell keeps shown toplevels in this layer; minimized ones leave it.
WINDOW_LAYER = "0x50000000"


def toplevels(run: Run) -> list[dict]:
    """The program's toplevel views in weston's scene graph: layer, title, application id, size."""
    graph = subprocess.run(["weston-debug", "scene-graph"], env=run.env, capture_output=True, text=True,
                           timeout=10).stdout
    found, layer = [], None
    lines = graph.splitlines()
    for index, line in enumerate(lines):
        layer_match = re.match(r"Layer \d+ \(pos (0x[0-9a-f]+)\)", line)
        if layer_match:
            layer = layer_match.group(1)
            continue
        view = re.search(r"role xdg_toplevel, PID (\d+), .*top-level window '([^']*)' of (\S+), ", line)
        if not view:
            continue
        position = re.search(r"position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)", lines[index + 1])
        x0, y0, x1, y1 = (int(number) for number in position.groups())
        found.append({"layer": layer, "pid": int(view.group(1)), "title": view.group(2), "app_id": view.group(3),
                      "width": x1 - x0, "height": y1 - y0})
    return found


def shown(run: Run, pid: int) -> bool:
    return any(view["pid"] == pid and view["layer"] == WINDOW_LAYER for view in toplevels(run))


def start_again(run: Run) -> int:
    return subprocess.run([str(run.korven)], env=run.env, capture_output=True, timeout=60).returncode


class WaylandWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.run_ = Run.current
        cls.app = App(cls.run_, "wayland")
        cls.app.session.call("POST", "/timeouts", {"script": 120000})
        wait_until(lambda: cls.app.session.script(
            "return document.documentElement.hasAttribute('data-korven-host')"), 30, "the page to be hosted")
        wait_until(lambda: shown(cls.run_, cls.app.pid), 30, "the window on the Wayland desktop")

    @classmethod
    def tearDownClass(cls):
        cls.app.close()

    def visibility(self) -> str:
        return self.app.session.script("return document.visibilityState")

    def come_back(self):
        self.assertEqual(start_again(self.run_), 0)
        wait_until(lambda: shown(self.run_, self.app.pid) and self.visibility() == "visible", 15,
                   "the window to come back")
        # The headless compositor has no keyboard, so no window ever gets the focus: focus
        # notifications are seen on X11 only (tests/window).

    def test_a_a_native_toplevel_of_the_program_at_its_size_and_the_bridge(self):
        views = [view for view in toplevels(self.run_) if view["pid"] == self.app.pid]
        self.assertEqual(len(views), 1, views)
        # No compositor frame: the view is exactly the page's size.
        self.assertEqual((views[0]["title"], views[0]["app_id"], views[0]["width"], views[0]["height"]),
                         ("KORVEN", "com.korven.client", 380, 600))
        reply = invoke(self.app, "get_vpn_status")
        self.assertEqual((reply["ok"], reply["value"]), (True, False))

    def test_b_minimize_and_a_second_start_bring_it_back(self):
        self.assertTrue(invoke(self.app, None, kind="window", op="minimize")["ok"])
        wait_until(lambda: not shown(self.run_, self.app.pid), 10, "the window to minimize")
        # Weston leaves minimized windows out of its scene graph, as it does hidden ones; the page
        # tells them apart: a minimized window stays mapped (Wayland tells no client it was
        # minimized), a hidden one is unmapped and its page hidden.
        self.assertEqual(self.visibility(), "visible")
        self.assertTrue(self.run_.alive(self.app.pid))
        self.come_back()

    def test_c_close_without_a_tray_host_minimizes(self):
        self.assertTrue(invoke(self.app, None, kind="window", op="hide")["ok"])
        wait_until(lambda: not shown(self.run_, self.app.pid), 10, "the window to minimize")
        # Weston leaves minimized windows out of its scene graph, as it does hidden ones; the page
        # tells them apart: a minimized window stays mapped (Wayland tells no client it was
        # minimized), a hidden one is unmapped and its page hidden.
        self.assertEqual(self.visibility(), "visible")
        self.come_back()

    def test_d_close_with_a_tray_host_hides(self):
        with TrayHost(self.run_):
            time.sleep(2)  # the watcher is followed on the bus
            self.assertTrue(invoke(self.app, None, kind="window", op="hide")["ok"])
            wait_until(lambda: self.visibility() == "hidden" and not shown(self.run_, self.app.pid), 10,
                       "the window to be hidden")
            self.come_back()
