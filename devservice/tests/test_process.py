"""The service as a program: start-up, restarts that keep accounts, a broken state file, stop."""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request
from pathlib import Path

SERVE = Path(__file__).resolve().parents[1] / "serve.py"


class ServiceProcess:
    def __init__(self, state_dir: Path, *extra: str):
        env = {**os.environ, "PYTHONUNBUFFERED": "1"}
        self.process = subprocess.Popen(
            [sys.executable, str(SERVE), "--port", "0", "--state-dir", str(state_dir),
             "--test-password", "process-test-pass", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = []
        self.root = None
        for line in self.process.stdout:
            self.lines.append(line)
            match = re.match(r"devservice: listening on (http://\S+)", line)
            if match:
                self.root = match.group(1)
                break

    def stop(self) -> int:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=30)
        if not self.process.stdout.closed:
            self.lines.extend(self.process.stdout.read().splitlines(keepends=True))
            self.process.stdout.close()
        return code

    def post(self, path: str, body: dict) -> tuple[int, dict]:
        request = urllib.request.Request(self.root + path, data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        try:
            with urllib.request.urlopen(request, timeout=30) as reply:
                return reply.status, json.load(reply)
        except urllib.error.HTTPError as error:
            return error.code, json.load(error)


class ProcessTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.state_dir = Path(folder.name) / "state"

    def start(self, *extra) -> ServiceProcess:
        service = ServiceProcess(self.state_dir, *extra)
        self.addCleanup(service.stop)
        return service

    def test_restart_keeps_accounts_sessions_and_subscription_urls(self):
        first = self.start()
        self.assertIsNotNone(first.root, "".join(first.lines))
        status, auth = first.post("/api/v1/client/auth",
                                  {"email": "test@korven.dev", "password": "process-test-pass"})
        self.assertEqual(status, 200)
        self.assertEqual(first.stop(), 0)
        self.assertIn("devservice: stopped\n", first.lines)

        second = self.start("--test-password", "ignored-on-restart")
        self.assertIn("test account test@korven.dev", "".join(second.lines + [second.process.stdout.readline()]))
        status, again = second.post("/api/v1/client/auth",
                                    {"email": "test@korven.dev", "password": "process-test-pass"})
        self.assertEqual(status, 200, "the stored password still holds")
        port = second.root.rsplit(":", 1)[1]
        moved_url = re.sub(r":\d+/", f":{port}/", auth["subscription_url"])
        self.assertEqual(again["subscription_url"], moved_url)
        with urllib.request.urlopen(urllib.request.Request(
                second.root + "/api/v1/client/status",
                headers={"Authorization": "Bearer " + auth["token"]}), timeout=30) as reply:
            self.assertEqual(json.load(reply)["status"], "active")

    def test_a_broken_state_file_is_reported_and_left_alone(self):
        self.state_dir.mkdir(mode=0o700)
        state = self.state_dir / "state.json"
        for content in ("{not json", '{"version": 99}', '{"version": 1, "users": {}}'):
            with self.subTest(content=content):
                state.write_text(content)
                service = self.start()
                self.assertIsNone(service.root)
                self.assertEqual(service.stop(), 1)
                self.assertIn(str(state), "".join(service.lines))
                self.assertEqual(state.read_text(), content)

    def test_only_loopback_addresses_are_accepted(self):
        for host in ("0.0.0.0", "192.0.2.1", "example.org"):
            with self.subTest(host=host):
                result = subprocess.run([sys.executable, str(SERVE), "--host", host, "--port", "0",
                                         "--state-dir", str(self.state_dir)],
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 2)
                self.assertIn("loopback", result.stderr)
        self.assertFalse(self.state_dir.exists())

    def test_busy_port_is_reported(self):
        first = self.start()
        port = first.root.rsplit(":", 1)[1]
        result = subprocess.run([sys.executable, str(SERVE), "--port", port, "--state-dir", str(self.state_dir)],
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot listen", result.stderr)


if __name__ == "__main__":
    unittest.main()
