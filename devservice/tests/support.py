"""A real service on a free loopback port with its own state folder, and a small HTTP caller."""

import http.client
import io
import json
import re
import sys
import tempfile
import threading
import unittest
from pathlib import Path
from urllib.parse import urlencode, urlsplit

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from korven_devservice.api import add_api_routes  # noqa: E402
from korven_devservice.http_server import Router, make_server  # noqa: E402
from korven_devservice.pages import add_page_routes  # noqa: E402
from korven_devservice.service import DevService, TestAccount  # noqa: E402

API_KEY = "dGVzdC1rZXktZm9yLXRoZS1kZXZlbG9wbWVudC1zZXJ2aWNl"
TEST_ACCOUNT = TestAccount("test@korven.dev", "test-password-1", "Тест", "korven_tester")


class RunningService:
    def __init__(self, state_dir: Path, real_server=None):
        self.log = io.StringIO()
        router = Router()
        self.server = make_server(router, "127.0.0.1", 0, self.log)
        self.root = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.service = DevService(state_dir, self.root, API_KEY, self.log, real_server=real_server)
        add_api_routes(router, self.service)
        add_page_routes(router, self.service)
        self.service.ensure_test_account(TEST_ACCOUNT)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


class Reply:
    def __init__(self, status: int, body: bytes, headers):
        self.status = status
        self.body = body
        self.headers = headers
        self.text = body.decode("utf-8", "replace")
        try:
            self.data = json.loads(self.text)
        except ValueError:
            self.data = self.text

    def detail(self) -> str:
        return self.data.get("detail", "") if isinstance(self.data, dict) else ""


class ServiceTestCase(unittest.TestCase):
    real_server = None  # the parameters of a real VPN server the configurations point at, if any

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.state_dir = Path(self._folder.name) / "state"
        self.running = RunningService(self.state_dir, self.real_server)
        self.addCleanup(self._folder.cleanup)
        self.addCleanup(self.running.stop)

    # Calls

    def request(self, method: str, url: str, body: bytes | None = None, headers: dict | None = None) -> Reply:
        parts = urlsplit(url if url.startswith("http") else self.running.root + url)
        connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=30)
        try:
            path = parts.path + (f"?{parts.query}" if parts.query else "")
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return Reply(response.status, response.read(), response.headers)
        finally:
            connection.close()

    def api(self, method: str, path: str, body=None, token: str | None = None, api_key: bool = False) -> Reply:
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = f"Bearer {token}"
        if api_key:
            headers["X-API-Key"] = API_KEY
        data = None if body is None else json.dumps(body).encode("utf-8")
        return self.request(method, "/api/v1" + path, data, headers)

    def form(self, url: str, fields: dict) -> Reply:
        return self.request("POST", url, urlencode(fields).encode("utf-8"),
                            {"Content-Type": "application/x-www-form-urlencoded"})

    # Steps

    def sign_in(self, email=TEST_ACCOUNT.email, password=TEST_ACCOUNT.password) -> dict:
        reply = self.api("POST", "/client/auth", {"email": email, "password": password})
        self.assertEqual(reply.status, 200, reply.text)
        return reply.data

    def last_message(self, to: str) -> dict:
        messages = [m for m in self.running.service.outbox.messages() if m["to"] == to]
        self.assertTrue(messages, f"nothing was sent to {to}")
        return messages[-1]

    def register_and_confirm(self, email: str, password: str = "secret-pass-1") -> dict:
        reply = self.api("POST", "/web/register", {"email": email, "password": password}, api_key=True)
        self.assertEqual(reply.status, 201, reply.text)
        confirmed = self.request("GET", self.last_message(email)["link"])
        self.assertEqual(confirmed.status, 200, confirmed.text)
        return self.sign_in(email, password)

    def document(self, auth: dict) -> dict:
        reply = self.request("GET", auth["subscription_url"] + "/info")
        self.assertEqual(reply.status, 200, reply.text)
        return reply.data

    def dev(self, path: str, body=None) -> Reply:
        return self.api("POST", "/dev/users/" + path, body, api_key=True)


def hidden_field(html: str, name: str) -> str:
    match = re.search(rf'name="{name}" value="([^"]*)"', html)
    return match.group(1) if match else ""
