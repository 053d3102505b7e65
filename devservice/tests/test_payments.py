"""Plans, payment methods, payments completed or abandoned on the service's payment page."""

import unittest

from support import ServiceTestCase


class PaymentTest(ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.token = self.sign_in()["token"]

    def create(self, plan_id="quarterly", paysystem_id=11, source="win_app", token=None):
        return self.api("POST", "/payment/create",
                        {"plan_id": plan_id, "paysystem_id": paysystem_id, "source": source},
                        token=token or self.token)

    def status(self, payment_id, token=None):
        return self.api("GET", f"/payment/status/{payment_id}", token=token or self.token).data

    def test_plans_mark_the_current_one(self):
        plans = self.api("GET", "/payment/plans", token=self.token).data
        self.assertEqual([p["id"] for p in plans], ["monthly", "quarterly", "yearly"])
        self.assertEqual([p["is_current"] for p in plans], [True, False, False])
        self.assertEqual(plans[2], {"id": "yearly", "name": "Годовой", "price": 1690, "duration_days": 365,
                                    "device_limit": 5, "is_current": False})
        anonymous = self.api("GET", "/payment/plans").data
        self.assertFalse(any(p["is_current"] for p in anonymous))

    def test_payment_methods_per_plan(self):
        cases = [("monthly", 200, ["card", "sbp"]), ("yearly", 200, ["card", "sbp", "crypto"]),
                 ("trial", 400, None), ("lifetime", 404, None), ("", 422, None)]
        for plan_id, status, types in cases:
            with self.subTest(plan_id=plan_id):
                reply = self.api("GET", f"/payment/payment-methods?plan_id={plan_id}")
                self.assertEqual(reply.status, status)
                if types:
                    self.assertEqual([m["type"] for m in reply.data["methods"]], types)
                    self.assertTrue(all(m["description"] for m in reply.data["methods"]))
                else:
                    self.assertTrue(reply.detail())

    def test_status_retries_until_the_payer_pays_then_the_subscription_is_extended(self):
        before = self.api("GET", "/client/status", token=self.token).data
        created = self.create("quarterly", "12")
        self.assertEqual(created.status, 200, created.text)
        payment_id = created.data["payment_id"]
        self.assertEqual(created.data["pay_link"], f"{self.running.root}/pay/{payment_id}")
        self.assertEqual(self.status(payment_id), {"status": "pending", "retry": True})

        page = self.request("GET", created.data["pay_link"])
        self.assertIn("499 ₽", page.text)
        self.assertIn('value="pay"', page.text)
        self.assertIn('value="cancel"', page.text)
        self.assertEqual(self.status(payment_id)["retry"], True, "opening the page settles nothing")

        paid = self.form(created.data["pay_link"], {"action": "pay"})
        self.assertEqual(paid.status, 200)
        self.assertEqual(self.status(payment_id), {"status": "completed", "retry": False})
        after = self.api("GET", "/client/status", token=self.token).data
        self.assertEqual(after["plan"], "quarterly")
        self.assertEqual(after["days_remaining"], before["days_remaining"] + 90)

        again = self.form(created.data["pay_link"], {"action": "cancel"})
        self.assertEqual(again.status, 409)
        self.assertEqual(self.status(payment_id)["status"], "completed")

    def test_cancel_and_decline_are_final_and_change_nothing(self):
        before = self.api("GET", "/client/status", token=self.token).data
        for action, outcome in (("cancel", "cancelled"), ("fail", "failed")):
            with self.subTest(action=action):
                created = self.create("yearly", 21).data
                self.form(created["pay_link"], {"action": action})
                self.assertEqual(self.status(created["payment_id"]), {"status": outcome, "retry": False})
        self.assertEqual(self.api("GET", "/client/status", token=self.token).data, before)
        bogus = self.form(self.create().data["pay_link"], {"action": "refund"})
        self.assertEqual(bogus.status, 400)

    def test_payments_of_others_and_unknown_ids_are_unknown(self):
        payment_id = self.create().data["payment_id"]
        other = self.register_and_confirm("other@example.org")["token"]
        self.assertEqual(self.status(payment_id, token=other), {"status": "unknown", "retry": False})
        self.assertEqual(self.status("no-such-payment"), {"status": "unknown", "retry": False})
        self.assertEqual(self.request("GET", "/pay/no-such-payment").status, 404)

    def test_create_refusals(self):
        cases = [
            ({"plan_id": "trial", "paysystem_id": 11, "source": "win_app"}, 400),
            ({"plan_id": "nope", "paysystem_id": 11, "source": "win_app"}, 404),
            ({"plan_id": "monthly", "paysystem_id": 21, "source": "win_app"}, 400),
            ({"plan_id": "monthly", "paysystem_id": 99, "source": "win_app"}, 400),
            ({"plan_id": "monthly", "source": "win_app"}, 422),
            ({"plan_id": "monthly", "paysystem_id": [11], "source": "win_app"}, 422),
            ({"plan_id": "monthly", "paysystem_id": 11}, 422),
            ({"plan_id": 7, "paysystem_id": 11, "source": "win_app"}, 422),
        ]
        for body, status in cases:
            with self.subTest(body=body):
                reply = self.api("POST", "/payment/create", body, token=self.token)
                self.assertEqual(reply.status, status, reply.text)
                self.assertTrue(reply.detail())
        self.assertEqual(self.api("POST", "/payment/create", cases[0][0]).status, 401)
        self.assertEqual(self.running.service.store.state["payments"], [])


if __name__ == "__main__":
    unittest.main()
