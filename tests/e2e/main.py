"""Runs the end-to-end flows: sets the stage up, runs the cases, ends every process of the run."""

import shutil
import signal
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from environment import Run  # noqa: E402
from desktop_services_client import TrayHost  # noqa: E402

TOOLS = ("Xvfb", "openbox", "WebKitWebDriver", "xdotool", "xprop", "gdbus")


def main() -> int:
    build_dir = Path(sys.argv[1] if len(sys.argv) > 1 else "build/development")
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print(f"e2e: missing {', '.join(missing)}; scripts/setup.sh installs them", file=sys.stderr)
        return 1
    run = Run(build_dir)
    for path in (run.korven, run.engine):
        if not path.exists():
            print(f"e2e: {path} is missing; build the development flavour (scripts/setup.sh development)",
                  file=sys.stderr)
            return 1
    Run.current = run
    # A time-out or Ctrl+C still ends every process of the run.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        run.start_display()
        runner = unittest.TextTestRunner(verbosity=2, stream=sys.stderr)
        # The run command brings its own service up on the same port, so it goes first.
        first = runner.run(unittest.defaultTestLoader.loadTestsFromName("test_run_command"))
        if b"KORVEN_AUTOMATION" not in run.korven.read_bytes():
            print(f"e2e: SKIPPED the window flows: {run.korven} has no WebDriver automation support "
                  "(development builds of the window shell accept KORVEN_AUTOMATION=1)", file=sys.stderr)
            return 0 if first.wasSuccessful() else 1
        run.start_vpn_server()
        run.start_service()
        run.start_driver()
        # A desktop with a tray: closing the window hides it (the window tests cover one without).
        with TrayHost(run):
            flows = runner.run(unittest.defaultTestLoader.loadTestsFromNames(["test_flows", "test_secrets"]))
        return 0 if first.wasSuccessful() and flows.wasSuccessful() else 1
    finally:
        run.stop()
        left = run.run_processes()
        if left:
            print(f"e2e: processes left behind: {left}", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
