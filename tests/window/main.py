"""Sets the stage of the end-to-end tests up (display, openbox, WebKitWebDriver) and runs the
window shell's cases, the page's attack surface and the desktop's services against the real app.
`run_layer` serves the Wayland layer too, on a stage of its own."""

import shutil
import signal
import sys
import unittest
from pathlib import Path
from typing import Callable

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE), str(HERE.parent / "e2e")]

from environment import Run  # noqa: E402

TOOLS = ("Xvfb", "openbox", "WebKitWebDriver", "xdotool", "xprop", "xwininfo", "gdbus")


def run_layer(label: str, tools: tuple[str, ...], start_stage: Callable[[Run], None], modules: list[str]) -> int:
    """Checks the tools, sets the stage, starts WebKitWebDriver and runs the test modules named on
    the command line (or `modules`); every process of the run ends with it."""
    build_dir = Path(sys.argv[1] if len(sys.argv) > 1 else "build/development")
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        print(f"{label}: missing {', '.join(missing)}; scripts/setup.sh installs them", file=sys.stderr)
        return 1
    run = Run(build_dir)
    if not run.korven.exists():
        print(f"{label}: {run.korven} is missing; build the development flavour", file=sys.stderr)
        return 1
    Run.current = run
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        start_stage(run)
        run.start_driver()
        runner = unittest.TextTestRunner(verbosity=2, stream=sys.stderr)
        result = runner.run(unittest.defaultTestLoader.loadTestsFromNames(sys.argv[2:] or modules))
        return 0 if result.wasSuccessful() else 1
    finally:
        run.stop()
        left = run.run_processes()
        if left:
            print(f"{label}: processes left behind: {left}", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(run_layer("window tests", TOOLS, Run.start_display, ["test_shell", "test_attack", "test_desktop"]))
