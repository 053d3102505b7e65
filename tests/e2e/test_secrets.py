"""No secret in any output: a whole session (sign-in, connect with the service's configuration,
connect with the service's link as a custom link, sign-out) in the real app, then every line the
client wrote is searched for the password, the token, the API key, the subscription URL and the
VLESS user id and REALITY keys it used. The account service's own log is not the client's and
is left out, as are WebKitWebDriver's (the test types the password through it)."""

import json
import shutil
import unittest
from pathlib import Path

import app as app_module
from app import LAUNCHER, App, files_of
from environment import API_KEY, TEST_EMAIL, TEST_PASSWORD, Run

# The app's standard streams go to files of their own; development builds also write the page's
# console there (from the web process, which ends without flushing: lines are written at once).
STREAMS_LAUNCHER = LAUNCHER.replace('"{korven}" "$@"', 'stdbuf -oL -eL "{korven}" "$@" >>"{out}" 2>>"{err}"')

# A secret cut short (a preview, a truncated line) still counts: its first characters are
# searched for too.
PREFIX = 16


class StreamedApp(App):
    """The app with its standard output and error kept in files."""

    def __init__(self, run: Run, name: str):
        self.out = run.root / f"{name}.stdout"
        self.err = run.root / f"{name}.stderr"
        # App writes its launcher from the module's text while it starts.
        original = app_module.LAUNCHER
        app_module.LAUNCHER = STREAMS_LAUNCHER.replace("{out}", str(self.out)).replace("{err}", str(self.err))
        try:
            super().__init__(run, name)
        finally:
            app_module.LAUNCHER = original


def needles(secrets: dict[str, str]) -> dict[str, str]:
    """Each secret and, when long, its first characters, named for the report."""
    found = {}
    for name, value in secrets.items():
        if not value:
            continue
        found[value] = name
        if len(value) > PREFIX:
            found.setdefault(value[:PREFIX], f"{name} (first {PREFIX} characters)")
    return found


def log_files(run: Run) -> dict[str, str]:
    """Every log the client (or the engine, or a helper) has written anywhere under the run's
    home and runtime folders, as it reads now: the engine's logs are rewritten at every start."""
    found = {}
    for folder in (run.root / "home", run.root / "runtime"):
        for path in folder.rglob("*"):
            if path.is_file() and (path.suffix in (".log", ".txt", ".err", ".out") or "log" in path.name.lower()):
                found[str(path.relative_to(run.root))] = path.read_text(encoding="utf-8", errors="replace")
    return found


class Secrets(unittest.TestCase):
    def test_no_secret_appears_in_any_output(self):
        run = Run.current
        # A profile of its own: no kept sign-in or custom link from earlier cases, and no refresh
        # timer set short by them.
        for folder in (Path(run.env["XDG_DATA_HOME"]) / "com.korven.client", run.app_folder):
            shutil.rmtree(folder, ignore_errors=True)
        run.service_call("POST", f"/dev/users/{TEST_EMAIL}/subscription", {"update_interval_seconds": 3600})

        outputs: dict[str, str] = {}

        def keep_logs(moment: str):
            for name, text in log_files(run).items():
                outputs[f"{name} ({moment})"] = text

        app = StreamedApp(run, "secrets")
        try:
            app.wait_text("Войти", 60)
            app.sign_in(TEST_EMAIL, TEST_PASSWORD)
            state = app.kept_record()["state"]
            self.assertTrue(state["token"] and state["subscriptionUrl"], state)
            record = state["currentConfig"]
            self.assertTrue(record and record.get("uuid"), "the service sent a server record")

            app.press("ПОДКЛЮЧИТЬ")
            app.wait_status("connected", 90)
            server_document = json.loads(files_of(run)["config.json"])
            keep_logs("connected with the service's configuration")
            app.press("ОТКЛЮЧИТЬ")
            app.wait_status("disconnected", 30)

            # The local builder's path: the service's own link as a custom link.
            app.press("Настройки")
            app.fill("textarea", record["vless_link"])
            app.press("Сохранить")
            app.wait_text("Сохранено")
            app.session.click(app.session.wait_for(css="button[aria-label='Назад']"))
            app.press("ПОДКЛЮЧИТЬ")
            app.wait_status("connected", 90)
            self.assertEqual(files_of(run).get("config_type.txt"), "local_fallback (no smart routing)")
            local_document = json.loads(files_of(run)["config.json"])
            keep_logs("connected with the custom link")
            app.press("ОТКЛЮЧИТЬ")
            app.wait_status("disconnected", 30)

            # Sign-out carries the API key.
            app.press("Настройки")
            app.press("Выйти из аккаунта")
            app.session.wait_for(css="input[type=password]", timeout=30, what="the sign-in form")
            app.quit_from_tray()
        finally:
            app.close()
            for stream in (app.out, app.err):  # kept beside the other logs of the run
                if stream.exists():
                    shutil.copyfile(stream, run.artifacts / stream.name)
        keep_logs("after quitting")

        secrets = {
            "password": TEST_PASSWORD,
            "access token": state["token"],
            "API key": API_KEY,
            "subscription URL": state["subscriptionUrl"],
            "subscription URL's last part": state["subscriptionUrl"].rstrip("/").rsplit("/", 1)[-1],
            "VLESS link": record["vless_link"],
            "VLESS user id": record["uuid"],
            "REALITY public key": record["public_key"],
            "REALITY short id": record["short_id"],
        }
        for name, document in (("server", server_document), ("local", local_document)):
            outbound = next(o for o in document["outbounds"] if o.get("type") == "vless")
            reality = outbound.get("tls", {}).get("reality", {})
            secrets[f"{name} configuration's user id"] = outbound.get("uuid", "")
            secrets[f"{name} configuration's public key"] = reality.get("public_key", "")
            secrets[f"{name} configuration's short id"] = reality.get("short_id", "")

        outputs["app stdout"] = app.out.read_text(encoding="utf-8", errors="replace")
        outputs["app stderr (with the page console)"] = app.err.read_text(encoding="utf-8", errors="replace")
        self.assertIn("CONSOLE INFO [Auth] Signed in", outputs["app stderr (with the page console)"],
                      "the page's console is among the outputs searched")
        for needed in ("vpn_debug.log (connected with the service's configuration)",
                       "singbox.log (connected with the custom link)"):
            self.assertTrue(any(name.endswith(needed) for name in outputs), f"{needed} is among the outputs")
        # The values searched for are the ones the client really used.
        self.assertIn(record["uuid"], json.dumps(local_document))
        run.log("secrets: searched " + ", ".join(f"{name} ({len(text)} characters)"
                                                 for name, text in sorted(outputs.items())))

        leaks = []
        for output, text in outputs.items():
            for number, line in enumerate(text.splitlines(), 1):
                for needle, name in needles(secrets).items():
                    if needle in line:
                        leaks.append(f"{name} in {output}, line {number}: {line[:200]}")
        self.assertEqual(leaks, [])


if __name__ == "__main__":
    unittest.main()
