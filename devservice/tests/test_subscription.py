"""The subscription document, the fallback endpoints, and the development levers."""

import base64
import json
import unittest

from support import TEST_ACCOUNT, ServiceTestCase

VPN_MEMBERS = ["vless_link", "server", "port", "uuid", "public_key", "short_id", "sni"]


class DocumentTest(ServiceTestCase):
    def test_document_carries_the_server_record_and_a_matching_configuration(self):
        auth = self.sign_in()
        self.assertTrue(auth["subscription_url"].startswith(self.running.root + "/sub/"))
        document = self.document(auth)
        self.assertEqual(document["user"], {"email": TEST_ACCOUNT.email, "name": TEST_ACCOUNT.name})
        self.assertEqual(document["update_interval_seconds"], 3600)
        subscription = document["subscription"]
        self.assertEqual(subscription["status"], "active")
        self.assertRegex(subscription["expires_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        for member in ("plan", "days_remaining", "traffic_used_gb", "traffic_limit_gb", "device_limit"):
            self.assertIn(member, subscription)

        vpn = document["vpn"]
        self.assertEqual(list(vpn), VPN_MEMBERS)
        self.assertTrue(vpn["vless_link"].startswith(f"vless://{vpn['uuid']}@{vpn['server']}:{vpn['port']}?"))
        self.assertIn(f"pbk={vpn['public_key']}", vpn["vless_link"])
        self.assertIn(f"sid={vpn['short_id']}", vpn["vless_link"])
        self.assertIn("#Frankfurt-1", vpn["vless_link"])

        proxy = next(o for o in document["singbox_config"]["outbounds"] if o["tag"] == "proxy")
        self.assertEqual((proxy["server"], proxy["server_port"], proxy["uuid"]),
                         (vpn["server"], vpn["port"], vpn["uuid"]))
        self.assertEqual(proxy["tls"]["reality"]["public_key"], vpn["public_key"])
        self.assertEqual(self.document(auth), document, "the same state gives the same document")

    def test_subscription_url_is_stable_across_sign_ins_and_unknown_tokens_are_refused(self):
        self.assertEqual(self.sign_in()["subscription_url"], self.sign_in()["subscription_url"])
        reply = self.request("GET", "/sub/not-a-real-token/info")
        self.assertEqual(reply.status, 404)
        self.assertTrue(reply.detail())

    def test_plain_subscription_lists_the_link(self):
        auth = self.sign_in()
        reply = self.request("GET", auth["subscription_url"])
        self.assertEqual(reply.status, 200)
        self.assertEqual(base64.b64decode(reply.text).decode(), self.document(auth)["vpn"]["vless_link"] + "\n")

    def test_fallback_endpoints_agree_with_the_document(self):
        auth = self.sign_in()
        document = self.document(auth)
        status = self.api("GET", "/client/status", token=auth["token"]).data
        self.assertEqual(status, document["subscription"])
        best = self.api("GET", "/client/best-config", token=auth["token"]).data
        self.assertTrue(best["success"])
        self.assertEqual(best["config"], document["vpn"])
        self.assertEqual(best["singbox_config"], document["singbox_config"])
        self.assertEqual(best["subscription_url"], auth["subscription_url"])
        self.assertEqual(best["server_name"], "Frankfurt-1")


class DevLeverTest(ServiceTestCase):
    def test_rotating_the_configuration_changes_the_document(self):
        auth = self.sign_in()
        before = self.document(auth)
        reply = self.dev(f"{TEST_ACCOUNT.email}/rotate-config")
        self.assertEqual(reply.status, 200)
        after = self.document(auth)
        self.assertNotEqual(json.dumps(after["singbox_config"]), json.dumps(before["singbox_config"]))
        self.assertNotEqual(after["vpn"]["uuid"], before["vpn"]["uuid"])
        self.assertIn("#Amsterdam-2", after["vpn"]["vless_link"])
        self.assertEqual(after["subscription"], before["subscription"])

    def test_expiring_removes_the_server_record_and_the_proxy(self):
        auth = self.sign_in()
        self.assertTrue(self.api("GET", "/proxy/telegram", token=auth["token"]).data["available"])
        self.assertEqual(self.dev(f"{TEST_ACCOUNT.email}/expire").status, 200)
        document = self.document(auth)
        self.assertEqual(document["subscription"]["status"], "expired")
        self.assertEqual(document["subscription"]["days_remaining"], 0)
        self.assertNotIn("vpn", document)
        self.assertNotIn("singbox_config", document)
        best = self.api("GET", "/client/best-config", token=auth["token"]).data
        self.assertFalse(best["success"])
        self.assertEqual(self.api("GET", "/proxy/telegram", token=auth["token"]).data, {"available": False})

    def test_adjusting_interval_and_days(self):
        auth = self.sign_in()
        reply = self.dev(f"{TEST_ACCOUNT.email.upper()}/subscription",
                         {"update_interval_seconds": 15, "days": 0.5, "plan": "yearly"})
        self.assertEqual(reply.status, 200, reply.text)
        document = self.document(auth)
        self.assertEqual(document["update_interval_seconds"], 15)
        self.assertEqual((document["subscription"]["plan"], document["subscription"]["days_remaining"]),
                         ("yearly", 0))
        for body in ({"update_interval_seconds": -1}, {"update_interval_seconds": "15"},
                     {"days": True}, {"plan": "lifetime"}):
            with self.subTest(body=body):
                refused = self.dev(f"{TEST_ACCOUNT.email}/subscription", body)
                self.assertEqual(refused.status, 422)
                self.assertTrue(refused.detail())
        self.assertEqual(self.document(auth)["update_interval_seconds"], 15, "refusals change nothing")

    def test_levers_need_the_api_key_and_a_known_user(self):
        reply = self.api("POST", f"/dev/users/{TEST_ACCOUNT.email}/expire")
        self.assertEqual(reply.status, 403)
        self.assertEqual(self.dev("nobody@example.org/expire").status, 404)
        self.assertEqual(self.document(self.sign_in())["subscription"]["status"], "active")


if __name__ == "__main__":
    unittest.main()
