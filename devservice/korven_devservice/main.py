"""Command line: options (each also an environment variable), start-up banner, serving until stopped."""

import argparse
import ipaddress
import json
import os
import signal
import sys
from pathlib import Path
from urllib.parse import urlsplit

from . import real_server
from .api import add_api_routes
from .http_server import Router, make_server
from .pages import add_page_routes
from .service import DevService, TestAccount
from .state_file import StateFileError

REPO = Path(__file__).resolve().parents[2]
SETTINGS = REPO / "settings" / "build-settings.json"


def development_settings(path: Path) -> dict:
    try:
        all_settings = json.loads(path.read_text(encoding="utf-8"))
        return {**all_settings.get("production", {}), **all_settings.get("development", {})}
    except (OSError, ValueError):
        return {}


def default_state_dir() -> Path:
    data_home = os.environ.get("XDG_DATA_HOME") or str(Path.home() / ".local" / "share")
    return Path(data_home) / "korven-devservice"


def parse_options(argv: list[str]) -> argparse.Namespace:
    settings = development_settings(SETTINGS)
    api_base = urlsplit(settings.get("api_base_url", "http://127.0.0.1:8787/api/v1"))
    env = os.environ.get
    parser = argparse.ArgumentParser(
        prog="devservice/serve.py",
        description="Local KORVEN account service for development and tests (loopback only).")
    parser.add_argument("--host", default=env("KORVEN_DEVSERVICE_HOST", api_base.hostname or "127.0.0.1"),
                        help="loopback address to listen on (127.0.0.1 or ::1)")
    parser.add_argument("--port", type=int, default=int(env("KORVEN_DEVSERVICE_PORT", api_base.port or 8787)),
                        help="port; 0 picks a free one (default: the development build's API port)")
    parser.add_argument("--state-dir", type=Path,
                        default=Path(env("KORVEN_DEVSERVICE_STATE_DIR", "") or default_state_dir()),
                        help="folder of the state file (default: $XDG_DATA_HOME/korven-devservice)")
    parser.add_argument("--public-url", default=env("KORVEN_DEVSERVICE_PUBLIC_URL", ""),
                        help="address the links point at (default: http://HOST:PORT)")
    parser.add_argument("--api-key", default=env("KORVEN_DEVSERVICE_API_KEY", settings.get("api_key", "")),
                        help="the key the client sends as X-API-Key (default: the build setting)")
    parser.add_argument("--test-email", default=env("KORVEN_DEVSERVICE_TEST_EMAIL", "test@korven.dev"))
    parser.add_argument("--test-password", default=env("KORVEN_DEVSERVICE_TEST_PASSWORD", "korven-test-password"))
    parser.add_argument("--test-telegram", default=env("KORVEN_DEVSERVICE_TEST_TELEGRAM", "korven_tester"))
    parser.add_argument("--vpn-server", default=env("KORVEN_DEVSERVICE_VPN_SERVER", "127.0.0.1"),
                        help="server address written into the VPN configurations")
    parser.add_argument("--vpn-port", type=int, default=int(env("KORVEN_DEVSERVICE_VPN_PORT", "4433")))
    parser.add_argument("--vpn-server-params", type=Path,
                        default=env("KORVEN_DEVSERVICE_VPN_PARAMS") or None,
                        help="parameters of a real server (as vpn_server/serve.sh writes them) that the VPN "
                             "configurations point at, instead of --vpn-server and derived keys")
    options = parser.parse_args(argv)
    try:
        if not ipaddress.ip_address(options.host).is_loopback:
            parser.error(f"--host {options.host}: only loopback addresses are allowed")
    except ValueError:
        parser.error(f"--host {options.host}: give a loopback IP address")
    if not 0 <= options.port <= 65535:
        parser.error("--port must be 0 to 65535")
    if not options.api_key:
        parser.error("no API key: give --api-key or keep settings/build-settings.json")
    options.real_server = None
    if options.vpn_server_params is not None:
        try:
            options.real_server = real_server.load(options.vpn_server_params)
        except real_server.ServerParamsError as error:
            parser.error(f"--vpn-server-params {options.vpn_server_params}: {error}")
    return options


def _interrupt(signum, frame):
    raise KeyboardInterrupt


def main(argv: list[str] | None = None) -> int:
    options = parse_options(sys.argv[1:] if argv is None else argv)
    log = sys.stdout
    router = Router()
    try:
        server = make_server(router, options.host, options.port, log)
    except OSError as error:
        print(f"devservice: cannot listen on {options.host}:{options.port}: {error}", file=sys.stderr)
        return 1
    port = server.server_address[1]
    host = f"[{options.host}]" if ":" in options.host else options.host
    root_url = options.public_url or f"http://{host}:{port}"
    try:
        service = DevService(options.state_dir, root_url, options.api_key, log,
                             options.vpn_server, options.vpn_port, options.real_server)
    except StateFileError as error:
        print(f"devservice: {error}", file=sys.stderr)
        server.server_close()
        return 1
    add_api_routes(router, service)
    add_page_routes(router, service)
    service.ensure_test_account(TestAccount(options.test_email, options.test_password,
                                            "Тестовый пользователь", options.test_telegram))

    # SIGTERM ends the loop like Ctrl+C, so the socket is closed and nothing is left half-written.
    signal.signal(signal.SIGTERM, _interrupt)
    print(f"devservice: listening on {root_url} (API {service.api_url}); state in {service.store.file.path}",
          file=log, flush=True)
    print(f"devservice: test account {options.test_email} (Telegram @{options.test_telegram}); "
          f"letters and codes are printed here and listed at {root_url}/dev/outbox", file=log, flush=True)
    if options.real_server is not None:
        print(f"devservice: VPN configurations point at the server {options.real_server.server}:"
              f"{options.real_server.port} of {options.vpn_server_params}", file=log, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    print("devservice: stopped", file=log, flush=True)
    return 0
