"""Sign-in with a code from the bot stand-in, and linking an account to Telegram."""

import re
import unittest

from support import TEST_ACCOUNT, ServiceTestCase, hidden_field


class TelegramSignInTest(ServiceTestCase):
    def ask_code(self, username: str) -> str:
        page = self.form("/bot/login", {"username": username})
        self.assertEqual(page.status, 200, page.text)
        code = re.search(r'class="code">(\d{6})<', page.text).group(1)
        self.assertEqual(self.last_message("@" + username.lstrip("@"))["code"], code)
        return code

    def sign_in_telegram(self, username, code):
        return self.api("POST", "/client/auth", {"telegram_username": username, "auth_code": code})

    def test_code_from_the_bot_signs_in_once(self):
        code = self.ask_code("Korven_Tester")
        reply = self.sign_in_telegram("korven_tester", code)
        self.assertEqual(reply.status, 200, reply.text)
        self.assertEqual(reply.data["user"]["email"], TEST_ACCOUNT.email)
        self.assertTrue(reply.data["token"] and reply.data["subscription_url"])
        self.assertEqual(self.sign_in_telegram("korven_tester", code).status, 401, "a code works once")

    def test_wrong_codes_are_refused_and_five_misses_void_the_code(self):
        code = self.ask_code("korven_tester")
        wrong = "000000" if code != "000000" else "111111"
        for _attempt in range(5):
            reply = self.sign_in_telegram("korven_tester", wrong)
            self.assertEqual(reply.status, 401)
            self.assertIn("код", reply.detail())
        self.assertEqual(self.sign_in_telegram("korven_tester", code).status, 401)

    def test_malformed_requests(self):
        cases = [("korven_tester", "12345"), ("korven_tester", 123456), ("korven_tester", "12345a"),
                 ("", "123456"), ("bad name!", "123456"), (None, "123456")]
        for username, code in cases:
            with self.subTest(username=username, code=code):
                reply = self.sign_in_telegram(username, code)
                self.assertEqual(reply.status, 422)
                self.assertTrue(reply.detail())

    def test_bot_refuses_unlinked_usernames(self):
        page = self.form("/bot/login", {"username": "stranger_123"})
        self.assertEqual(page.status, 404)
        self.assertIn("не привязан", page.text)


class TelegramLinkTest(ServiceTestCase):
    def test_link_flow_through_the_deep_link(self):
        auth = self.register_and_confirm("linker@example.org")
        state = self.api("GET", "/telegram/check-linked", token=auth["token"]).data
        self.assertEqual(state, {"linked": False, "telegram_username": None})

        deep_link = self.api("POST", "/telegram/generate-link-token", token=auth["token"]).data["deep_link"]
        self.assertTrue(deep_link.startswith(self.running.root + "/bot?start=link_"))
        page = self.request("GET", deep_link)
        self.assertIn("linker@example.org", page.text)
        token = hidden_field(page.text, "token")

        taken = self.form("/bot/link", {"token": token, "username": TEST_ACCOUNT.telegram_username})
        self.assertEqual(taken.status, 409)
        done = self.form("/bot/link", {"token": token, "username": "@Linker_Bot_User"})
        self.assertEqual(done.status, 200, done.text)
        state = self.api("GET", "/telegram/check-linked", token=auth["token"]).data
        self.assertEqual(state, {"linked": True, "telegram_username": "Linker_Bot_User"})
        self.assertEqual(self.form("/bot/link", {"token": token, "username": "other_name"}).status, 400)

    def test_expired_or_invented_link_tokens(self):
        self.assertEqual(self.request("GET", "/bot?start=link_invented").status, 400)
        self.assertEqual(self.form("/bot/link", {"token": "invented", "username": "someone_1"}).status, 400)


if __name__ == "__main__":
    unittest.main()
