"""Pictures of the real window (development build under Xvfb, WebKitGTK, the local account
service and the stand-in engine) for the README and for looking at every screen as a user would.
usage: tests/e2e/screenshots.sh [BUILD_DIR] [OUT_DIR]   (default OUT_DIR: docs/screenshots)"""

import shutil
import signal
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from app import App  # noqa: E402
from environment import REPO, TEST_EMAIL, TEST_PASSWORD, Run  # noqa: E402
from main import TOOLS  # noqa: E402

# The view's entrance animations (the last starts after 0.5 s and runs 0.3 s) come to rest.
SETTLE = 1.5


def tour(run: Run, out: Path):
    def shot(app: App, name: str):
        time.sleep(SETTLE)
        app.screenshot(out / f"real-window-{name}.png")
        run.log(f"took real-window-{name}.png")

    def scroll_view_to_end(app: App):
        app.session.script(
            "document.querySelectorAll('[data-view] *').forEach((el) => { el.scrollTop = el.scrollHeight; });")

    # Two days left: the main screen shows its amber banner.
    run.service_call("POST", f"/dev/users/{TEST_EMAIL}/subscription", {"days": 2})
    app = App(run, "screenshots")
    try:
        app.wait_text("Войти", 60)
        shot(app, "signin-email")
        # The page's own check of an empty form, in its own style.
        app.press("Войти")
        app.wait_text("Введите email")
        shot(app, "signin-empty")
        app.press("Telegram")
        shot(app, "signin-telegram")
        app.press("Регистрация")
        shot(app, "signin-register")
        app.press("Вход")
        app.press("Email")
        app.sign_in(TEST_EMAIL, TEST_PASSWORD)
        shot(app, "main-disconnected")
        app.press("ПОДКЛЮЧИТЬ")
        app.wait_status("connected", 90)
        shot(app, "main-connected")
        app.press("Настройки")
        app.wait_text("АККАУНТ")
        shot(app, "settings")
        scroll_view_to_end(app)
        shot(app, "settings-bottom")
        app.press("Продлить подписку")
        app.wait_text("Тарифы")
        shot(app, "payment-plans")
        app.session.click(app.session.wait_for(css="[class*=_planCard_]", what="a plan card"))
        app.wait_text("Оплатить")
        time.sleep(SETTLE)
        methods = app.session.find_all(css="[role=radio]")
        if methods:
            app.session.click(methods[0])
        shot(app, "payment-methods")
        app.session.click(app.session.wait_for(css="button[aria-label='Назад']", what="the back button"))
        app.session.click(app.session.wait_for(css="button[aria-label='Назад']", what="the back button"))
        app.press("ОТКЛЮЧИТЬ")
        app.wait_status("disconnected", 30)
    finally:
        app.close()


def main() -> int:
    build_dir = Path(sys.argv[1] if len(sys.argv) > 1 else "build/development")
    out = Path(sys.argv[2]) if len(sys.argv) > 2 else REPO / "docs" / "screenshots"
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print(f"screenshots: missing {', '.join(missing)}; scripts/setup.sh installs them", file=sys.stderr)
        return 1
    run = Run(build_dir)
    if not run.korven.exists() or b"KORVEN_AUTOMATION" not in run.korven.read_bytes():
        print(f"screenshots: {run.korven} is missing or not a development build (scripts/setup.sh development)",
              file=sys.stderr)
        return 1
    out.mkdir(parents=True, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        run.start_display()
        run.start_service()
        run.start_driver()
        tour(run, out)
        return 0
    finally:
        run.stop()


if __name__ == "__main__":
    sys.exit(main())
