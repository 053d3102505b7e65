"""The tunnel's cost: what a user's traffic pays for going through the engine, against the same
path without it.

The stage is the tunnel test's: this process's network namespace (one of the run's own, nothing
but loopback in it) is the client side, the local VPN server (devservice/vpn_server/serve.sh)
adds a server namespace joined by a veth pair, with real sing-box as the VLESS + REALITY inbound.
On the server side, at its "public" address, run iperf3's server and a TCP echo server; the
client side measures them once straight over the veth, then through `korven-cli session`'s
engine with the local document (TUN, the server's address through the tunnel). IP literals only;
no route leads out of the two namespaces. Everything started here is ended by its pid, the
server's namespace removed by serve.sh on TERM, also on failure.

usage (the echo server, run by the measurement itself): tunnel_cost.py --echo ADDRESS PORT"""

import json
import os
import signal
import socket
import socketserver
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
IPERF_PORT = 5201
ECHO_PORT = 7
TICK_SECONDS = 1 / os.sysconf("SC_CLK_TCK")


class Echo(socketserver.BaseRequestHandler):
    def handle(self):
        while data := self.request.recv(65536):
            self.request.sendall(data)


def serve_echo(address, port):
    socketserver.ThreadingTCPServer.allow_reuse_address = True
    socketserver.ThreadingTCPServer.daemon_threads = True
    with socketserver.ThreadingTCPServer((address, port), Echo) as server:
        print("ready", flush=True)
        server.serve_forever()


def wait_for(check, seconds, what):
    deadline = time.monotonic() + seconds
    while not check():
        if time.monotonic() > deadline:
            raise SystemExit(f"bench: tunnel cost: gave up waiting {seconds} s for {what}")
        time.sleep(0.1)


def reaches(address, port):
    try:
        with socket.create_connection((address, port), timeout=1):
            return True
    except OSError:
        return False


def engine_cpu(pids):
    spent = 0.0
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            spent += (int(fields[11]) + int(fields[12])) * TICK_SECONDS
        except OSError:
            pass
    return spent


def iperf(address, seconds, streams, env):
    """Bytes the receiver took and its rate in bit/s, for one run of `streams` TCP streams."""
    result = subprocess.run(["iperf3", "-c", address, "-p", str(IPERF_PORT), "-t", str(seconds), "-P", str(streams),
                             "-J"], capture_output=True, text=True, timeout=seconds + 60, env=env)
    report = json.loads(result.stdout or "{}")
    if result.returncode != 0 or "end" not in report:
        raise SystemExit(f"bench: tunnel cost: iperf3 failed: {report.get('error', result.stderr.strip())}")
    received = report["end"]["sum_received"]
    return received["bytes"], received["bits_per_second"]


def connect_times(address, count):
    """Seconds from connect() to the first echoed byte, per new connection: through the tunnel
    the connect itself ends at the local TUN stack, the reply needs the engine's connection to
    the server."""
    times = []
    for _ in range(count):
        started = time.perf_counter()
        with socket.create_connection((address, ECHO_PORT), timeout=10) as connection:
            connection.sendall(b"x")
            if connection.recv(1) != b"x":
                raise SystemExit("bench: tunnel cost: the echo server answered wrongly")
            times.append(time.perf_counter() - started)
    return times


def round_trips(address, count):
    """Seconds per 64-byte message and its echo on one open connection."""
    message = bytes(range(64))
    times = []
    with socket.create_connection((address, ECHO_PORT), timeout=10) as connection:
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for _ in range(count):
            started = time.perf_counter()
            connection.sendall(message)
            got = b""
            while len(got) < len(message):
                chunk = connection.recv(len(message) - len(got))
                if not chunk:
                    raise SystemExit("bench: tunnel cost: the echo server closed the connection")
                got += chunk
            times.append(time.perf_counter() - started)
    return times


def caller_seen(web):
    """The address the server side's HTTP server sees: its own through the tunnel."""
    with socket.create_connection((web, 80), timeout=10) as connection:
        connection.sendall(f"GET / HTTP/1.0\r\nHost: {web}\r\n\r\n".encode())
        reply = b""
        while chunk := connection.recv(4096):
            reply += chunk
    return reply.split(b"\r\n\r\n", 1)[-1].decode(errors="replace").strip()


def path_figures(web, seconds, rounds, engines=lambda: []):
    figures = {}
    cpu_before = engine_cpu(engines())
    carried = 0
    for streams in (1, 4):
        moved, rate = iperf(web, seconds, streams, os.environ)
        carried += moved
        figures[f"throughput {streams}"] = rate
    figures["engine CPU s per GB"] = (engine_cpu(engines()) - cpu_before) / (carried / 1e9) if engines() else None
    figures["connect"] = statistics.median(connect_times(web, max(20, rounds // 10)))
    figures["round trip"] = statistics.median(round_trips(web, rounds))
    return figures


class Stage:
    """The server side and its peers; ended in reverse order by `close`, also after a failure."""

    def __init__(self, work):
        self.processes = []
        self.work = work
        self.params = None

    def open(self, engine):
        params = self.work / "server.json"
        self.server = self.start([str(REPO / "devservice/vpn_server/serve.sh"), str(engine), str(params)], "server")
        wait_for(lambda: params.exists() or self.server.poll() is not None, 60, "the local VPN server")
        if not params.exists():
            raise SystemExit(f"bench: tunnel cost: the local VPN server did not start: "
                             f"{(self.work / 'server.log').read_text()}")
        self.params = json.loads(params.read_text())
        web, namespace = self.params["web"], self.params["namespace"]
        self.start(["ip", "netns", "exec", namespace, "iperf3", "-s", "-B", web, "-p", str(IPERF_PORT)], "iperf3")
        self.start(["ip", "netns", "exec", namespace, sys.executable, __file__, "--echo", web, str(ECHO_PORT)], "echo")
        wait_for(lambda: reaches(web, IPERF_PORT) and reaches(web, ECHO_PORT), 30, "iperf3 and the echo server")

    def start(self, argv, name):
        log = open(self.work / f"{name}.log", "wb")
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        log.close()
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                # serve.sh ends its processes and removes its namespace on TERM.
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


class Session:
    """`korven-cli session` holding one connection, as the window's host holds it."""

    def __init__(self, cli, work):
        env = {**os.environ, "XDG_CONFIG_HOME": str(work / "config")}
        self.process = subprocess.Popen([str(cli), "session"], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=open(work / "session.log", "wb"), text=True, bufsize=1)

    def call(self, line):
        self.process.stdin.write(line + "\n")
        answer = json.loads(self.process.stdout.readline() or '{"ok": false, "error": "the session ended"}')
        if not answer.get("ok"):
            raise SystemExit(f"bench: tunnel cost: {line.split()[0]} failed: {answer.get('error')}")

    def engines(self):
        found = []
        for entry in os.listdir("/proc"):
            try:
                if entry.isdigit() and Path(f"/proc/{entry}/comm").read_text().strip() == "sing-box" and \
                        Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()[1] == str(self.process.pid):
                    found.append(int(entry))
            except OSError:
                pass
        return found

    def close(self):
        if self.process.poll() is None:
            try:
                self.call("disconnect_vpn")
            finally:
                self.process.stdin.close()
                self.process.wait(timeout=30)


def measure(engine, cli, seconds, rounds):
    """Figures straight over the veth ("direct") and through the engine ("tunnel")."""
    with tempfile.TemporaryDirectory(prefix="korven-tunnel-cost-") as folder:
        work = Path(folder)
        stage = Stage(work)
        session = None
        try:
            stage.open(engine)
            web, params = stage.params["web"], stage.params
            if caller_seen(web) != params["client"]:
                raise SystemExit("bench: tunnel cost: without the tunnel the server side should see the client")
            direct = path_figures(web, seconds, rounds)
            session = Session(cli, work)
            record = {"vless_link": "", "server": params["server"], "port": params["port"], "uuid": params["uuids"][0],
                      "public_key": params["public_key"], "short_id": params["short_id"], "sni": params["sni"]}
            session.call(f"connect_vpn {json.dumps({'config': record})}")
            wait_for(lambda: caller_seen(web) == web, 30, "traffic to go through the tunnel")
            tunnel = path_figures(web, seconds, rounds, session.engines)
        finally:
            try:
                if session is not None:
                    session.close()
            finally:
                stage.close()
    return {"direct": direct, "tunnel": tunnel, "seconds": seconds, "rounds": rounds}


def rows(figures):
    direct, tunnel = figures["direct"], figures["tunnel"]
    found = []
    for streams in (1, 4):
        key = f"throughput {streams}"
        found.append([f"TCP throughput through the tunnel, {streams} stream{'s' if streams > 1 else ''}",
                      f"{tunnel[key] / 1e6:,.0f} Mbit/s", f"without it {direct[key] / 1e6:,.0f} Mbit/s",
                      f"{tunnel[key] / direct[key]:.2f}×", "baseline"])
    for key, name in (("connect", "TCP connect and first reply"),
                      ("round trip", "round trip of 64 bytes, one connection")):
        found.append([f"{name} through the tunnel", f"{tunnel[key] * 1000:.2f} ms",
                      f"without it {direct[key] * 1000:.2f} ms", f"+{(tunnel[key] - direct[key]) * 1000:.2f} ms",
                      "baseline"])
    per_gb = tunnel["engine CPU s per GB"]
    found.append(["engine CPU time per GB carried", f"{per_gb:.2f} s" if per_gb is not None else "no engine found",
                  "", "", "baseline"])
    return found


def notes(figures):
    return [f"tunnel cost: two network namespaces joined by a veth pair (the local VPN server: sing-box VLESS + "
            f"REALITY + Vision inbound), iperf3 {figures['seconds']} s per run and a TCP echo server at the server "
            f"side's address; through the engine of a `korven-cli session` with the local document, and the same "
            f"path without it; connect = connect() to the first echoed byte (median of "
            f"{max(20, figures['rounds'] // 10)}), round trip median of {figures['rounds']}; engine CPU = the "
            f"client engine's utime+stime over both iperf3 runs, per GB received; both engines, iperf3 and the "
            f"echo server share the machine's {os.cpu_count()} cores, so throughput through the tunnel is bounded "
            f"by the CPU of both ends"]


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--echo":
        serve_echo(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)
