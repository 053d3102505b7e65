"""The README's run command brings up the account service and the window (as root, with the local
VPN server and in a network namespace of their own), and Ctrl+C ends all of it."""

import os
import signal
import subprocess
import unittest
from pathlib import Path

from environment import API_URL, REPO, SERVICE_PORT, Run, no_tunnel_here, port_busy, wait_until


def namespaces() -> set[str]:
    listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    return {line.split()[0] for line in listed.splitlines() if line.strip()}


class RunCommand(unittest.TestCase):
    def test_run_command_starts_service_and_window(self):
        run: Run = Run.current
        env = {**run.env, "KORVEN_DEVSERVICE_STATE_DIR": str(run.root / "run-command-service")}
        env.pop("KORVEN_AUTOMATION")
        # The run command's setup finds the engine built once in the user's cache (the network
        # namespace here has no way to the Go module proxy).
        env["XDG_CACHE_HOME"] = os.environ.get("XDG_CACHE_HOME") or str(Path.home() / ".cache")
        before = set(run.run_processes())
        namespaces_before = namespaces()
        log = open(run.artifacts / "run-command.log", "w", encoding="utf-8")
        process = subprocess.Popen([str(REPO / "scripts" / "run.sh")], env=env, stdout=log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        app = REPO / "build" / "development" / "korven"  # what the run command builds and starts
        printed = lambda: (run.artifacts / "run-command.log").read_text(encoding="utf-8")  # noqa: E731

        def apps():
            return [pid for pid in run.run_processes(app) if run.alive(pid)]

        try:
            # The service may listen in the app's own network namespace, its port bridged back here.
            wait_until(lambda: "devservice: listening on" in printed(), 900, "the account service of the run command")
            wait_until(lambda: port_busy(SERVICE_PORT), 30, "the account service's port")
            wait_until(apps, 60, "the app of the run command")
            wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(apps()[0])],
                                              env=run.env, capture_output=True, text=True).stdout.strip(),
                       60, "the window of the run command")
            self.assertIn("test account", printed())
            self.assertIn("/dev/outbox", printed())
            # Root with a TUN device: the local VPN server runs, and the configurations name it.
            if not no_tunnel_here():
                self.assertIn("run:   VPN: the local server at", printed())
                self.assertIn("devservice: VPN configurations point at the server", printed())
            else:
                self.assertIn("carries no traffic", printed())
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
        wait_until(lambda: not [pid for pid in set(run.run_processes()) - before if run.alive(pid)], 30,
                   "the run command's service, VPN server and app to end")
        self.assertFalse(port_busy(SERVICE_PORT), "the service's port is closed")
        self.assertEqual(namespaces() - namespaces_before, set(), "the VPN server's namespace is removed")
        self.assertTrue(API_URL.endswith("/api/v1"))


if __name__ == "__main__":
    unittest.main()
