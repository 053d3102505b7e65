"""Sets the stage of the end-to-end tests up (display, openbox, WebKitWebDriver) and runs the
window shell's cases, and the page's attack surface, against the real app."""

import shutil
import signal
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE), str(HERE.parent / "e2e")]

from environment import Run  # noqa: E402

TOOLS = ("Xvfb", "openbox", "WebKitWebDriver", "xdotool", "xprop", "xwininfo", "gdbus")


def main() -> int:
    build_dir = Path(sys.argv[1] if len(sys.argv) > 1 else "build/development")
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print(f"window tests: missing {', '.join(missing)}; scripts/setup.sh installs them", file=sys.stderr)
        return 1
    run = Run(build_dir)
    if not run.korven.exists():
        print(f"window tests: {run.korven} is missing; build the development flavour", file=sys.stderr)
        return 1
    Run.current = run
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        run.start_display()
        run.start_driver()
        runner = unittest.TextTestRunner(verbosity=2, stream=sys.stderr)
        names = sys.argv[2:] or ["test_shell", "test_attack", "test_desktop"]
        result = runner.run(unittest.defaultTestLoader.loadTestsFromNames(names))
        return 0 if result.wasSuccessful() else 1
    finally:
        run.stop()
        left = run.run_processes()
        if left:
            print(f"window tests: processes left behind: {left}", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
