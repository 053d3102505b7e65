"""The README's run command brings up the account service and the window, and Ctrl+C ends both."""

import os
import signal
import subprocess
import unittest
from pathlib import Path

from environment import API_URL, REPO, Run, port_busy, SERVICE_PORT, wait_until


class RunCommand(unittest.TestCase):
    def test_run_command_starts_service_and_window(self):
        run: Run = Run.current
        env = {**run.env, "KORVEN_DEVSERVICE_STATE_DIR": str(run.root / "run-command-service")}
        env.pop("KORVEN_AUTOMATION")
        # The run command's setup finds the engine built once in the user's cache (the network
        # namespace here has no way to the Go module proxy).
        env["XDG_CACHE_HOME"] = os.environ.get("XDG_CACHE_HOME") or str(Path.home() / ".cache")
        log = open(run.artifacts / "run-command.log", "w", encoding="utf-8")
        process = subprocess.Popen([str(REPO / "scripts" / "run.sh")], env=env, stdout=log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        app = REPO / "build" / "development" / "korven"  # what the run command builds and starts

        def apps():
            return [pid for pid in run.run_processes(app) if run.alive(pid)]

        try:
            wait_until(lambda: port_busy(SERVICE_PORT), 900, "the account service of the run command")
            wait_until(apps, 60, "the app of the run command")
            wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(apps()[0])],
                                              env=run.env, capture_output=True, text=True).stdout.strip(),
                       60, "the window of the run command")
            printed = (run.artifacts / "run-command.log").read_text(encoding="utf-8")
            self.assertIn("test account", printed)
            self.assertIn("/dev/outbox", printed)
        finally:
            # Ctrl+C in the terminal: the whole foreground group gets SIGINT.
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGINT)
            try:
                process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout=30)
            log.close()
        wait_until(lambda: not port_busy(SERVICE_PORT), 30, "the run command's service to stop")
        wait_until(lambda: not apps(), 30, "the run command's app to end")
        self.assertTrue(API_URL.endswith("/api/v1"))


if __name__ == "__main__":
    unittest.main()
