"""What can be bought: plans and the payment methods offered for them."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Plan:
    id: str
    name: str
    price: int  # roubles
    duration_days: int
    device_limit: int
    traffic_limit_gb: int
    purchasable: bool = True


PLANS = (
    Plan("trial", "Пробный", 0, 3, 1, 10, purchasable=False),
    Plan("monthly", "Месячный", 199, 30, 3, 500),
    Plan("quarterly", "Квартальный", 499, 90, 3, 1500),
    Plan("yearly", "Годовой", 1690, 365, 5, 6000),
)

PLANS_BY_ID = {plan.id: plan for plan in PLANS}

# Payment systems as the provider numbers them; crypto is not offered for the shortest paid plan.
PAYMENT_METHODS = (
    {"id": 11, "type": "card", "description": "Банковская карта РФ"},
    {"id": 12, "type": "sbp", "description": "СБП (Система быстрых платежей)"},
    {"id": 21, "type": "crypto", "description": "Криптовалюта (USDT TRC-20)"},
)


def plan_record(plan: Plan, current_plan_id: str | None) -> dict:
    return {
        "id": plan.id,
        "name": plan.name,
        "price": plan.price,
        "duration_days": plan.duration_days,
        "device_limit": plan.device_limit,
        "is_current": plan.id == current_plan_id,
    }


def purchasable_plans() -> list[Plan]:
    """The trial is granted on confirmation and never sold, so it is not offered."""
    return [plan for plan in PLANS if plan.purchasable]


def methods_for(plan: Plan) -> list[dict]:
    if plan.id == "monthly":
        return [dict(m) for m in PAYMENT_METHODS if m["type"] != "crypto"]
    return [dict(m) for m in PAYMENT_METHODS]


def find_method(plan: Plan, paysystem_id) -> dict | None:
    for method in methods_for(plan):
        if str(method["id"]) == str(paysystem_id):
            return method
    return None
