"""Payments: created by the client, completed or cancelled on the service's own payment page."""

import secrets

from . import catalog, errors
from .store import Store
from .subscriptions import Subscriptions

FINAL = ("completed", "failed", "cancelled")
KNOWN_SOURCES = ("win_app", "web", "telegram")


class Payments:
    def __init__(self, store: Store, subscriptions: Subscriptions, root_url: str):
        self.store = store
        self.subscriptions = subscriptions
        self.root_url = root_url

    @staticmethod
    def sellable_plan(plan_id) -> catalog.Plan:
        if not isinstance(plan_id, str) or not plan_id:
            raise errors.unprocessable("Укажите тариф")
        plan = catalog.PLANS_BY_ID.get(plan_id)
        if plan is None:
            raise errors.not_found("Тариф не найден")
        if not plan.purchasable:
            raise errors.bad_request("Пробный период не продаётся: он даётся один раз после регистрации")
        return plan

    def plans(self, user: dict | None) -> list[dict]:
        current = None
        if user is not None and self.subscriptions.is_active(user):
            current = user["subscription"]["plan"]
        return [catalog.plan_record(plan, current) for plan in catalog.purchasable_plans()]

    def methods(self, plan_id) -> dict:
        return {"methods": catalog.methods_for(self.sellable_plan(plan_id))}

    def create(self, user: dict, body: dict) -> dict:
        plan = self.sellable_plan(body.get("plan_id"))
        paysystem_id = body.get("paysystem_id")
        if paysystem_id is None or isinstance(paysystem_id, (bool, dict, list)):
            raise errors.unprocessable("Укажите способ оплаты")
        method = catalog.find_method(plan, paysystem_id)
        if method is None:
            raise errors.bad_request("Этот способ оплаты недоступен для выбранного тарифа")
        source = body.get("source")
        if source not in KNOWN_SOURCES:
            raise errors.unprocessable("Неизвестный источник платежа")
        payment_id = secrets.token_hex(16)
        with self.store.lock:
            self.store.state["payments"].append({
                "id": payment_id, "user_id": user["id"], "plan_id": plan.id,
                "paysystem_id": method["id"], "amount": plan.price, "source": source,
                "status": "pending", "created_at": self.store.now(),
            })
            self.store.save()
        return {"payment_id": payment_id, "pay_link": f"{self.root_url}/pay/{payment_id}",
                "amount": plan.price}

    def find(self, payment_id: str) -> dict | None:
        with self.store.lock:
            return next((p for p in self.store.state["payments"] if p["id"] == payment_id), None)

    def status(self, user: dict, payment_id: str) -> dict:
        payment = self.find(payment_id)
        if payment is None or payment["user_id"] != user["id"]:
            return {"status": "unknown", "retry": False}
        status = payment["status"]
        return {"status": status, "retry": status not in FINAL}

    def settle(self, payment_id: str, outcome: str) -> dict:
        """The payer's choice on the payment page: "completed", "failed" or "cancelled"."""
        if outcome not in FINAL:
            raise errors.bad_request("Неизвестное действие")
        with self.store.lock:
            payment = self.find(payment_id)
            if payment is None:
                raise errors.not_found("Платёж не найден")
            if payment["status"] != "pending":
                raise errors.conflict("Платёж уже завершён")
            payment["status"] = outcome
            if outcome == "completed":
                user = self.store.user_by_id(payment["user_id"])
                self.subscriptions.extend(user, catalog.PLANS_BY_ID[payment["plan_id"]])
            self.store.save()
            return payment
