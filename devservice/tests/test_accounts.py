"""Registration, confirmation, sign-in, password reset and change, sign-out."""

import time
import unittest
from urllib.parse import parse_qs, urlsplit

from support import API_KEY, TEST_ACCOUNT, ServiceTestCase


class RegistrationTest(ServiceTestCase):
    def test_registered_account_signs_in_only_after_the_mailed_link_is_opened(self):
        reply = self.api("POST", "/web/register",
                         {"email": " New.User@Example.org ", "password": "long-enough", "name": "Аня"},
                         api_key=True)
        self.assertEqual(reply.status, 201)
        self.assertIn("new.user@example.org", reply.data["message"])

        refused = self.api("POST", "/client/auth", {"email": "new.user@example.org", "password": "long-enough"})
        self.assertEqual(refused.status, 403)
        self.assertIn("не подтверждён", refused.detail())

        link = self.last_message("new.user@example.org")["link"]
        self.assertTrue(link.startswith(self.running.root + "/api/v1/web/verify-email?token="))
        page = self.request("GET", link)
        self.assertEqual(page.status, 200)
        self.assertIn("Email подтверждён", page.text)
        self.assertEqual(self.request("GET", link).status, 400, "a confirmation link works once")

        auth = self.sign_in("new.user@example.org", "long-enough")
        self.assertEqual(auth["user"]["name"], "Аня")
        self.assertEqual(auth["user"]["email"], "new.user@example.org")
        subscription = self.document(auth)["subscription"]
        self.assertEqual((subscription["status"], subscription["plan"], subscription["days_remaining"]),
                         ("active", "trial", 2))

    def test_refusals_carry_a_detail(self):
        cases = [
            ({"email": TEST_ACCOUNT.email, "password": "another-pass"}, 409, "уже зарегистрирован"),
            ({"email": "short@example.org", "password": "1234567"}, 422, "не менее 8"),
            ({"email": "not-an-address", "password": "long-enough"}, 422, "Некорректный email"),
            ({"email": 42, "password": "long-enough"}, 422, "email"),
            ({"email": "a@example.org", "password": ["x"] * 9}, 422, "строка"),
            ({"email": "a@example.org", "password": "long-enough", "name": {"x": 1}}, 422, "Имя"),
            ({"password": "long-enough"}, 422, "email"),
        ]
        for body, status, text in cases:
            with self.subTest(body=body):
                reply = self.api("POST", "/web/register", body, api_key=True)
                self.assertEqual(reply.status, status, reply.text)
                self.assertIn(text, reply.detail())
        self.assertEqual(len(self.running.service.store.state["users"]), 1, "nothing was created")

    def test_resend_sends_a_fresh_link_and_the_old_one_stops_working(self):
        self.api("POST", "/web/register", {"email": "late@example.org", "password": "long-enough"}, api_key=True)
        first = self.last_message("late@example.org")["link"]
        reply = self.api("POST", "/web/resend-verification", {"email": "late@example.org"}, api_key=True)
        self.assertEqual(reply.status, 200)
        second = self.last_message("late@example.org")["link"]
        self.assertNotEqual(first, second)
        self.assertEqual(self.request("GET", first).status, 400)
        self.assertEqual(self.request("GET", second).status, 200)
        again = self.api("POST", "/web/resend-verification", {"email": "late@example.org"}, api_key=True)
        self.assertEqual(again.status, 400)
        self.assertIn("уже подтверждён", again.detail())

    def test_unknown_addresses_get_the_same_answer_and_no_letter(self):
        for path in ("/web/resend-verification", "/web/forgot-password"):
            with self.subTest(path=path):
                reply = self.api("POST", path, {"email": "nobody@example.org"}, api_key=True)
                self.assertEqual(reply.status, 200)
                self.assertTrue(reply.data["message"])
        self.assertFalse([m for m in self.running.service.outbox.messages() if m["to"] == "nobody@example.org"])


class PasswordTest(ServiceTestCase):
    def test_reset_link_sets_a_new_password_once(self):
        self.api("POST", "/web/forgot-password", {"email": TEST_ACCOUNT.email}, api_key=True)
        link = self.last_message(TEST_ACCOUNT.email)["link"]
        form = self.request("GET", link)
        self.assertEqual(form.status, 200)
        self.assertIn('name="password"', form.text)
        token = parse_qs(urlsplit(link).query)["token"][0]

        too_short = self.form("/api/v1/web/reset-password", {"token": token, "password": "short"})
        self.assertEqual(too_short.status, 422)
        self.assertIn("не менее 8", too_short.text)

        done = self.form("/api/v1/web/reset-password", {"token": token, "password": "brand-new-pass"})
        self.assertEqual(done.status, 200)
        self.assertIn("Пароль изменён", done.text)
        self.sign_in(TEST_ACCOUNT.email, "brand-new-pass")
        refused = self.api("POST", "/client/auth", {"email": TEST_ACCOUNT.email, "password": TEST_ACCOUNT.password})
        self.assertEqual(refused.status, 401)

        reused = self.form("/api/v1/web/reset-password", {"token": token, "password": "third-pass-123"})
        self.assertEqual(reused.status, 400)
        self.assertIn("text/html", reused.headers["Content-Type"])

    def test_change_password_through_a_web_session(self):
        wrong = self.api("POST", "/web/login", {"email": TEST_ACCOUNT.email, "password": "wrong-pass"},
                         api_key=True)
        self.assertEqual(wrong.status, 401)
        web = self.api("POST", "/web/login", {"email": TEST_ACCOUNT.email, "password": TEST_ACCOUNT.password},
                       api_key=True).data["token"]

        cases = [
            ({"current_password": "wrong-pass", "new_password": "new-pass-123"}, 401, "Неверный текущий пароль"),
            ({"current_password": TEST_ACCOUNT.password, "new_password": "short"}, 422, "не менее 8"),
            ({"current_password": TEST_ACCOUNT.password, "new_password": TEST_ACCOUNT.password}, 400, "совпадает"),
            ({"new_password": "new-pass-123"}, 422, "текущий пароль"),
        ]
        for body, status, text in cases:
            with self.subTest(body=body):
                reply = self.api("POST", "/web/change-password", body, token=web, api_key=True)
                self.assertEqual(reply.status, status, reply.text)
                self.assertIn(text, reply.detail())

        client = self.sign_in()["token"]
        as_client = self.api("POST", "/web/change-password",
                             {"current_password": TEST_ACCOUNT.password, "new_password": "new-pass-123"},
                             token=client, api_key=True)
        self.assertEqual(as_client.status, 401, "a client token is not a web session")

        done = self.api("POST", "/web/change-password",
                        {"current_password": TEST_ACCOUNT.password, "new_password": "new-pass-123"},
                        token=web, api_key=True)
        self.assertEqual(done.status, 200)
        self.assertEqual(done.data["message"], "Пароль изменён")
        self.sign_in(TEST_ACCOUNT.email, "new-pass-123")
        self.assertEqual(self.api("GET", "/client/status", token=client).status, 200,
                         "the client's own session survives a password change")


class ThrottleTest(ServiceTestCase):
    def test_repeated_wrong_passwords_pause_sign_in_for_that_address(self):
        for _ in range(10):
            self.assertEqual(self.api("POST", "/client/auth",
                                      {"email": TEST_ACCOUNT.email, "password": "guess-guess"}).status, 401)
        for password in ("guess-guess", TEST_ACCOUNT.password):
            paused = self.api("POST", "/client/auth", {"email": TEST_ACCOUNT.email, "password": password})
            self.assertEqual(paused.status, 429)
            self.assertIn("Слишком много попыток", paused.detail())
        self.register_and_confirm("someone.else@example.org")  # other addresses are not affected
        self.running.service.store.now = lambda: time.time() + 16 * 60
        self.sign_in()


class SessionTest(ServiceTestCase):
    def test_logout_ends_the_session(self):
        token = self.sign_in()["token"]
        self.assertEqual(self.api("GET", "/client/status", token=token).status, 200)
        self.assertEqual(self.api("POST", "/web/logout", token=token, api_key=True).status, 200)
        after = self.api("GET", "/client/status", token=token)
        self.assertEqual(after.status, 401)
        self.assertTrue(after.detail())

    def test_bearer_endpoints_refuse_missing_or_unknown_tokens(self):
        for path in ("/client/status", "/client/best-config", "/proxy/telegram", "/telegram/check-linked",
                     "/payment/status/abc"):
            for token in (None, "made-up-token"):
                with self.subTest(path=path, token=token):
                    reply = self.api("GET", path, token=token)
                    self.assertEqual(reply.status, 401)
                    self.assertTrue(reply.detail())

    def test_web_calls_need_the_api_key(self):
        body = {"email": "someone@example.org", "password": "long-enough"}
        for path in ("/web/register", "/web/resend-verification", "/web/forgot-password", "/web/login",
                     "/web/change-password", "/web/logout"):
            for headers in ({}, {"X-API-Key": "wrong"}, {"X-API-Key": API_KEY[:-1]}):
                with self.subTest(path=path, headers=headers):
                    reply = self.request("POST", "/api/v1" + path, b'{"email":"a@b.cd"}',
                                         {"Content-Type": "application/json", **headers})
                    self.assertEqual(reply.status, 403)
                    self.assertEqual(reply.detail(), "Неверный API-ключ")
        self.assertEqual(self.api("POST", "/web/register", body).status, 403)


if __name__ == "__main__":
    unittest.main()
