"""Malformed requests get a 4xx with `detail` and the service keeps serving; secrets stay secret."""

import json
import os
import socket
import stat
import unittest

from support import TEST_ACCOUNT, ServiceTestCase


class MalformedRequestTest(ServiceTestCase):
    def raw(self, payload: bytes) -> bytes:
        with socket.create_connection(("127.0.0.1", self.running.server.server_address[1]), timeout=10) as s:
            s.sendall(payload)
            s.shutdown(socket.SHUT_WR)
            chunks = []
            while chunk := s.recv(65536):
                chunks.append(chunk)
        return b"".join(chunks)

    def test_bad_bodies_are_refused_with_a_detail(self):
        cases = [
            (b"{not json", 400),
            (b"\xff\xfe", 400),
            (b"[1, 2]", 422),
            (b"\"text\"", 422),
            (b"null", 422),
            (b"", 422),
            (b'{"email": null, "password": null}', 422),
            (b'{"email": "' + b"a" * 300 + b'@example.org", "password": "x"}', 422),
        ]
        for body, status in cases:
            with self.subTest(body=body[:30]):
                reply = self.request("POST", "/api/v1/client/auth", body, {"Content-Type": "application/json"})
                self.assertEqual(reply.status, status, reply.text)
                self.assertTrue(reply.detail())
        self.sign_in()

    def test_oversized_and_broken_framing(self):
        big = self.raw(b"POST /api/v1/client/auth HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n{}")
        self.assertIn(b" 413 ", big.split(b"\r\n")[0])
        self.assertIn(b'"detail"', big)
        broken = self.raw(b"POST /api/v1/client/auth HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n")
        self.assertIn(b" 400 ", broken.split(b"\r\n")[0])
        chunked = self.raw(b"POST /api/v1/client/auth HTTP/1.1\r\nHost: x\r\n"
                           b"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
        self.assertIn(b" 411 ", chunked.split(b"\r\n")[0])
        garbage = self.raw(b"GET /\x00\x01 HTTP/abc\r\n\r\n")
        self.assertIn(b" 400 ", garbage.split(b"\r\n")[0])
        self.assertIn(b'"detail"', garbage)
        self.sign_in()

    def test_unknown_paths_and_methods(self):
        missing = self.api("GET", "/no/such/endpoint")
        self.assertEqual((missing.status, missing.detail()), (404, "Not Found"))
        wrong_method = self.api("GET", "/client/auth")
        self.assertEqual(wrong_method.status, 405)
        self.assertEqual(wrong_method.headers["Allow"], "POST")
        self.assertEqual(self.request("GET", "/no-such-page").status, 404)

    def test_a_fault_in_a_handler_is_a_500_and_the_service_goes_on(self):
        def broken(*_):
            raise RuntimeError("boom")
        self.running.service.subscriptions.record = broken
        reply = self.api("GET", "/client/status", token=self.sign_in()["token"])
        self.assertEqual(reply.status, 500)
        self.assertTrue(reply.detail())
        self.assertIn("RuntimeError: boom", self.running.log.getvalue())
        self.assertEqual(self.api("GET", "/payment/plans").status, 200)


class SecretsTest(ServiceTestCase):
    def test_state_file_holds_no_password_or_token_and_only_its_owner_reads_it(self):
        auth = self.sign_in()
        self.api("POST", "/web/forgot-password", {"email": TEST_ACCOUNT.email}, api_key=True)
        reset_link = self.last_message(TEST_ACCOUNT.email)["link"]
        path = self.state_dir / "state.json"
        text = path.read_text(encoding="utf-8")
        for secret in (TEST_ACCOUNT.password, auth["token"], auth["subscription_url"].rsplit("/", 1)[1],
                       reset_link.rsplit("=", 1)[1]):
            self.assertNotIn(secret, text)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(self.state_dir).st_mode), 0o700)
        user = json.loads(text)["users"][0]
        self.assertEqual(user["password"]["algorithm"], "scrypt")
        self.assertNotIn(".state-", " ".join(os.listdir(self.state_dir)), "no temporary file is left")

    def test_access_log_leaves_tokens_out(self):
        auth = self.sign_in()
        self.request("GET", auth["subscription_url"] + "/info")
        self.api("POST", "/web/forgot-password", {"email": TEST_ACCOUNT.email}, api_key=True)
        reset_link = self.last_message(TEST_ACCOUNT.email)["link"]
        self.request("GET", reset_link)
        log = self.running.log.getvalue()
        self.assertIn("GET /sub/", log)
        self.assertNotIn(auth["subscription_url"].rsplit("/", 1)[1], log)
        self.assertNotIn(reset_link.rsplit("=", 1)[1], log.replace(reset_link, ""),
                         "the token shows only in the letter itself")
        self.assertNotIn(auth["token"], log)
        self.assertNotIn(TEST_ACCOUNT.password, log)


if __name__ == "__main__":
    unittest.main()
