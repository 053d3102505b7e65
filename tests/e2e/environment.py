"""What an end-to-end run stands on: a temporary home, a virtual display with a window manager,
the local VPN server, the account service, the WebDriver server; and a sweep that ends every
process of the run."""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
import uuid
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
API_KEY = json.loads((REPO / "settings" / "build-settings.json").read_text())["production"]["api_key"]
SETTINGS = json.loads((REPO / "settings" / "build-settings.json").read_text())
API_URL = SETTINGS["development"].get("api_base_url", SETTINGS["production"]["api_base_url"])
ROOT_URL = API_URL.rsplit("/api/v1", 1)[0]
SERVICE_PORT = int(ROOT_URL.rsplit(":", 1)[1])
TEST_EMAIL = "e2e@korven.dev"
TEST_PASSWORD = "e2e-test-password"
MARKER = "KORVEN_E2E_RUN"


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_busy(port: int) -> bool:
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def wait_until(check, timeout: float, what: str, interval: float = 0.25):
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting {timeout:.0f} s for {what}")
        time.sleep(interval)


def no_tunnel_here() -> str:
    """Why the local VPN server cannot run here, or "" when it can: it needs root, a TUN device
    and a network namespace of the run's own (nothing but loopback in it)."""
    if os.geteuid() != 0 or not Path("/dev/net/tun").exists():
        return "not root, or no /dev/net/tun"
    links = subprocess.run(["ip", "-o", "link", "show"], capture_output=True, text=True).stdout.splitlines()
    if any(": lo:" not in link for link in links):
        return "the run has no network namespace of its own (tests/e2e/run.sh as root gives it one)"
    return ""


class Run:
    """One run's folders, environment and processes."""

    current: "Run | None" = None  # the run the test cases use

    def __init__(self, build_dir: Path):
        self.build_dir = build_dir.resolve()
        self.korven = self.build_dir / "korven"
        self.engine = self.build_dir / "resources" / "sing-box"
        self.root = Path(tempfile.mkdtemp(prefix="korven-e2e-"))
        self.artifacts = self.build_dir / "e2e"
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self.id = uuid.uuid4().hex
        home = self.root / "home"
        self.env = {
            **os.environ,
            MARKER: self.id,
            "HOME": str(home),
            "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_DATA_HOME": str(home / ".local" / "share"),
            "XDG_CACHE_HOME": str(home / ".cache"),
            "XDG_STATE_HOME": str(home / ".local" / "state"),
            "XDG_RUNTIME_DIR": str(self.root / "runtime"),
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            "LANG": "C.UTF-8",
            # Development builds accept a WebDriver session only when asked for.
            "KORVEN_AUTOMATION": "1",
        }
        for variable in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                         "XDG_RUNTIME_DIR"):
            Path(self.env[variable]).mkdir(parents=True, mode=0o700, exist_ok=True)
        for variable in ("WAYLAND_DISPLAY", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                         "all_proxy", "ALL_PROXY"):
            self.env.pop(variable, None)
        self.env["no_proxy"] = self.env["NO_PROXY"] = "127.0.0.1,localhost,::1"
        self._processes: list[tuple[str, subprocess.Popen]] = []
        self.service_log = self.artifacts / "devservice.log"
        self.driver_port = 0
        self.vpn_server: dict | None = None  # the local VPN server's parameters, when it runs
        self.vpn_server_params: Path | None = None

    @property
    def app_folder(self) -> Path:
        return Path(self.env["XDG_CONFIG_HOME"]) / "com.korven.client"

    def log(self, text: str):
        print(f"e2e: {text}", file=sys.stderr, flush=True)

    def spawn(self, name: str, argv: list[str], **kwargs) -> subprocess.Popen:
        """Starts a helper in a session of its own; its output goes to build/…/e2e/NAME.log."""
        if "stdout" not in kwargs:
            kwargs["stdout"] = open(self.artifacts / f"{name}.log", "w", encoding="utf-8")
            kwargs["stderr"] = subprocess.STDOUT
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(argv, env=self.env, start_new_session=True, **kwargs)
        self._processes.append((name, process))
        return process

    # The stage

    def start_display(self):
        """Xvfb on the first free display from :90 (as xvfb-run -a does), then openbox on it."""
        for number in range(90, 190):
            if Path(f"/tmp/.X{number}-lock").exists() or Path(f"/tmp/.X11-unix/X{number}").exists():
                continue
            xvfb = self.spawn("Xvfb", ["Xvfb", f":{number}", "-screen", "0", "1280x900x24", "-nolisten", "tcp"])
            socket_path = Path(f"/tmp/.X11-unix/X{number}")
            try:
                wait_until(lambda: socket_path.exists() or xvfb.poll() is not None, 60,  # noqa: B023 (waited for here)
                           "Xvfb to listen")
            except AssertionError:
                xvfb.kill()
                xvfb.wait()
                continue
            if xvfb.poll() is None:
                break  # another run may have taken the same number a moment earlier: then try the next
        else:
            raise RuntimeError("no free display for Xvfb")
        self.env["DISPLAY"] = f":{number}"
        self.spawn("openbox", ["openbox", "--sm-disable"])
        wait_until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                         env=self.env, capture_output=True, text=True).stdout,
                   60, "openbox to manage the display")
        self.log(f"display {self.env['DISPLAY']} with openbox")

    def start_vpn_server(self):
        """The local VPN server joined to this network namespace; where it cannot run, the connect
        flows carry no traffic, and say so."""
        reason = no_tunnel_here()
        if reason:
            self.log(f"SKIPPED the traffic checks of the connect flows: no local VPN server ({reason})")
            return
        params = self.root / "vpn-server.json"
        server = self.spawn("vpn-server", ["bash", str(REPO / "devservice" / "vpn_server" / "serve.sh"),
                                           str(self.engine), str(params)])
        wait_until(lambda: params.exists() or server.poll() is not None, 60, "the local VPN server")
        if not params.exists():
            raise RuntimeError("the local VPN server did not start: "
                               + (self.artifacts / "vpn-server.log").read_text(encoding="utf-8"))
        self.vpn_server = json.loads(params.read_text(encoding="utf-8"))
        self.vpn_server_params = params
        self.log(f"local VPN server at {self.vpn_server['server']}:{self.vpn_server['port']}")

    def seen_by_echo_server(self) -> str:
        """The address the local VPN server's echo server sees this side come from: the server
        side's own through the tunnel, this side's veth address without it."""
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        try:
            with opener.open(f"http://{self.vpn_server['web']}/", timeout=10) as reply:
                return reply.read().decode("ascii")
        except OSError as error:
            return f"(no answer: {error})"

    def start_service(self):
        if port_busy(SERVICE_PORT):
            raise RuntimeError(f"port {SERVICE_PORT} is taken (a development service from scripts/run.sh?); "
                               "the development build talks to that port only, so stop it and run again")
        real_server = ["--vpn-server-params", str(self.vpn_server_params)] if self.vpn_server else []
        self.spawn("devservice", [sys.executable, str(REPO / "devservice" / "serve.py"),
                                  "--port", str(SERVICE_PORT), "--state-dir", str(self.root / "service"),
                                  "--test-email", TEST_EMAIL, "--test-password", TEST_PASSWORD, *real_server])
        wait_until(lambda: "listening on" in self.service_log.read_text(encoding="utf-8"), 20,
                   "the account service to listen")
        self.log(f"account service at {ROOT_URL}, log {self.service_log}")

    def start_driver(self):
        self.driver_port = free_port()
        self.spawn("WebKitWebDriver", ["WebKitWebDriver", f"--port={self.driver_port}"])
        wait_until(lambda: port_busy(self.driver_port), 20, "WebKitWebDriver to listen")

    # The account service's development levers

    def service_call(self, method: str, path: str, body=None):
        request = urllib.request.Request(API_URL + path, method=method,
                                         data=None if body is None else json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json", "X-API-Key": API_KEY})
        with urllib.request.urlopen(request, timeout=30) as reply:
            return json.load(reply)

    # Processes of this run, found by the marker in their environment

    def run_processes(self, executable: Path | None = None) -> list[int]:
        found = []
        marker = f"{MARKER}={self.id}".encode()
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if marker not in environ.read().split(b"\0"):
                        continue
                if executable is not None and os.readlink(f"/proc/{entry}/exe") != str(executable):
                    continue
            except OSError:
                continue
            found.append(int(entry))
        return found

    def alive(self, pid: int) -> bool:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def engines(self) -> list[int]:
        return [pid for pid in self.run_processes(self.engine) if self.alive(pid)]

    def apps(self) -> list[int]:
        return [pid for pid in self.run_processes(self.korven) if self.alive(pid)]

    def stop(self):
        """Ends what the run started: its own children politely, then anything left with its marker."""
        for _name, process in reversed(self._processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except OSError:
                    pass
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    try:
                        os.killpg(process.pid, signal.SIGKILL)
                    except OSError:
                        pass
                    process.wait(timeout=10)
        for _ in range(20):
            left = [pid for pid in self.run_processes() if self.alive(pid)]
            if not left:
                break
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            time.sleep(0.25)
        shutil.rmtree(self.root, ignore_errors=True)
