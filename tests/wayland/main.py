"""Sets a headless Wayland desktop up (weston with its desktop shell, no X server at all) and runs
the window shell's cases that a compositor without input devices can show."""

import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
# tests/window first: its main.py is the one imported below.
sys.path[:0] = [str(HERE.parent / "window"), str(HERE), str(HERE.parent / "e2e")]

from environment import Run, wait_until  # noqa: E402
from main import run_layer  # noqa: E402  (tests/window/main.py)

TOOLS = ("weston", "weston-debug", "WebKitWebDriver", "gdbus")


def start_weston(run: Run):
    socket = "wayland-korven"
    run.spawn("weston", ["weston", "--backend=headless-backend.so", f"--socket={socket}", "--width=1280",
                         "--height=900", "--idle-time=0", "--debug"])
    wait_until(lambda: (Path(run.env["XDG_RUNTIME_DIR"]) / socket).exists(), 60, "weston to listen")
    run.env["WAYLAND_DISPLAY"] = socket
    run.env["GDK_BACKEND"] = "wayland"
    run.env.pop("DISPLAY", None)
    wait_until(lambda: "Output 0" in subprocess.run(["weston-debug", "scene-graph"], env=run.env,
                                                   capture_output=True, text=True, timeout=10).stdout,
               60, "weston's desktop")
    run.log(f"weston on {socket}")


if __name__ == "__main__":
    sys.exit(run_layer("wayland tests", TOOLS, start_weston, ["test_wayland"]))
