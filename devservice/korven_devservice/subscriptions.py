"""Subscriptions: their state, the personal subscription document, and the development levers."""

import base64
import datetime

from . import catalog, errors, vpn_profile
from .credentials import keyed_token
from .real_server import RealServer
from .store import Store

DEFAULT_UPDATE_INTERVAL = 3600


def iso(timestamp: float) -> str:
    moment = datetime.datetime.fromtimestamp(timestamp, datetime.timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


class Subscriptions:
    def __init__(self, store: Store, root_url: str, vpn_server: str, vpn_port: int,
                 real_server: RealServer | None = None):
        self.store = store
        self.root_url = root_url
        self.vpn_server = real_server.server if real_server else vpn_server
        self.vpn_port = vpn_port
        self.real_server = real_server

    # State

    def grant_trial(self, user: dict) -> None:
        if user["trial_used"]:
            return
        plan = catalog.PLANS_BY_ID["trial"]
        user["trial_used"] = True
        user["subscription"] = {"plan": plan.id, "expires_at": self.store.now() + plan.duration_days * 86400,
                                "device_limit": plan.device_limit, "traffic_limit_gb": plan.traffic_limit_gb,
                                "traffic_used_gb": 0}

    def extend(self, user: dict, plan: catalog.Plan) -> None:
        now = self.store.now()
        current = user["subscription"] or {}
        start = max(now, current.get("expires_at", 0))
        user["subscription"] = {"plan": plan.id, "expires_at": start + plan.duration_days * 86400,
                                "device_limit": plan.device_limit, "traffic_limit_gb": plan.traffic_limit_gb,
                                "traffic_used_gb": current.get("traffic_used_gb", 0)}

    def is_active(self, user: dict) -> bool:
        subscription = user["subscription"]
        return bool(subscription) and subscription["expires_at"] > self.store.now()

    def record(self, user: dict) -> dict:
        """The `Subscription` members the client reads."""
        subscription = user["subscription"]
        if not subscription:
            return {"status": "none", "plan": None, "expires_at": None, "days_remaining": 0,
                    "traffic_used_gb": 0, "traffic_limit_gb": 0, "device_limit": 0}
        left = subscription["expires_at"] - self.store.now()
        return {
            "status": "active" if left > 0 else "expired",
            "plan": subscription["plan"],
            "expires_at": iso(subscription["expires_at"]),
            "days_remaining": max(0, int(left // 86400)),
            "traffic_used_gb": subscription["traffic_used_gb"],
            "traffic_limit_gb": subscription["traffic_limit_gb"],
            "device_limit": subscription["device_limit"],
        }

    # The personal subscription URL carries a token derived from the service key, so it can be
    # rebuilt at every sign-in without being stored; a new epoch would invalidate old URLs.

    def subscription_token(self, user: dict) -> str:
        return keyed_token(self.store.signing_key, f"subscription:{user['id']}:{user.get('sub_epoch', 0)}")

    def subscription_url(self, user: dict) -> str:
        return f"{self.root_url}/sub/{self.subscription_token(user)}"

    def user_by_subscription_token(self, token: str) -> dict | None:
        with self.store.lock:
            return next((u for u in self.store.state["users"]
                         if u["email_confirmed"] and self.subscription_token(u) == token), None)

    def vpn(self, user: dict) -> dict:
        return vpn_profile.vpn_record(self.store.signing_key, user["id"], user["config_revision"],
                                      self.vpn_server, self.vpn_port, self.real_server)

    def document(self, user: dict) -> dict:
        """The subscription document ("…/info"); no server record without a subscription in force."""
        with self.store.lock:
            document = {
                "user": {"email": user["email"], "name": user.get("name")},
                "subscription": self.record(user),
                "update_interval_seconds": user["update_interval_seconds"] or DEFAULT_UPDATE_INTERVAL,
            }
            if self.is_active(user):
                record = self.vpn(user)
                document["vpn"] = record
                document["singbox_config"] = vpn_profile.singbox_config(record)
            return document

    def link_list(self, user: dict) -> str:
        """The plain subscription (base64 of the link list) that other VLESS clients import."""
        links = self.vpn(user)["vless_link"] + "\n" if self.is_active(user) else ""
        return base64.b64encode(links.encode("utf-8")).decode("ascii")

    def best_config(self, user: dict) -> dict:
        with self.store.lock:
            if not self.is_active(user):
                return {"success": False, "detail": "Нет активной подписки"}
            record = self.vpn(user)
            location = vpn_profile.LOCATIONS[user["config_revision"] % len(vpn_profile.LOCATIONS)]
            return {"success": True, "config": record, "server_name": location,
                    "subscription_url": self.subscription_url(user),
                    "singbox_config": vpn_profile.singbox_config(record)}

    def telegram_proxy(self, user: dict) -> dict:
        if not self.is_active(user):
            return {"available": False}
        return vpn_profile.telegram_proxy(self.store.signing_key, self.vpn_server)

    # Development levers, so the client's refresh can be watched.

    def rotate_config(self, user: dict) -> dict:
        with self.store.lock:
            user["config_revision"] += 1
            self.store.save()
            return {"message": "Конфигурация изменена", "config_revision": user["config_revision"]}

    def expire(self, user: dict) -> dict:
        with self.store.lock:
            if user["subscription"]:
                user["subscription"]["expires_at"] = min(user["subscription"]["expires_at"],
                                                         self.store.now() - 1)
            self.store.save()
            return {"message": "Подписка истекла", "subscription": self.record(user)}

    def adjust(self, user: dict, body: dict) -> dict:
        interval = body.get("update_interval_seconds")
        days = body.get("days")
        plan_id = body.get("plan")
        if interval is not None and (not _is_int(interval) or not 0 <= interval <= 86400 * 30):
            raise errors.unprocessable("update_interval_seconds: целое от 0 до 2592000")
        if days is not None and (not isinstance(days, (int, float)) or isinstance(days, bool)
                                 or not -3650 <= days <= 3650):
            raise errors.unprocessable("days: число от -3650 до 3650")
        if plan_id is not None and plan_id not in catalog.PLANS_BY_ID:
            raise errors.unprocessable("plan: неизвестный тариф")
        with self.store.lock:
            if interval is not None:
                user["update_interval_seconds"] = interval
            if days is not None or plan_id is not None:
                plan = catalog.PLANS_BY_ID[plan_id or (user["subscription"] or {}).get("plan") or "monthly"]
                self.extend(user, plan)
                if days is not None:
                    user["subscription"]["expires_at"] = self.store.now() + days * 86400
            self.store.save()
            return {"message": "Сохранено", "subscription": self.record(user),
                    "update_interval_seconds": user["update_interval_seconds"] or DEFAULT_UPDATE_INTERVAL}


def _is_int(value) -> bool:
    return isinstance(value, int) and not isinstance(value, bool)
