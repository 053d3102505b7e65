#!/usr/bin/env python3
"""KORVEN's benchmark: each figure measured against a yardstick in the same run.

Run through bench/run.sh, which builds the yardstick, isolates the run and starts the session
bus. Programs are run in pairs back to back (the order alternating); each figure is the median
of the per-pair ratios, so the load of a shared machine falls on both sides alike.

  start-up   exec to the first X frame that shows the settled sign-in screen (read from the
             display's pixels), KORVEN against the bare web view (bench/bare_view.c) showing
             the same built page from a custom scheme; with a timeline per run (window mapped,
             web process started, first paint, settled screen)
  memory     PSS summed over the program and every process it started, 5 s after that frame
  page size  the page's main script, and every script and style sheet the bare web view served
             before its screen settled, raw and brotli (quality 11, as the asset packer stores it)
  idle CPU   the program's and its processes' CPU time while nothing happens: sign-in screen
             shown; connected with the window shown, minimized, hidden by close (bench/idle_cpu.py)
  connect    connect_vpn in a korven-cli session with the real sing-box, beyond the fixed
             waits (2 s + 4 x 2 s)
  disconnect disconnect_vpn of the engine that connect started, beyond the fixed 500 ms wait; and
             within it the engine's stop, SIGTERM to its end (it removes its routes and rules),
             against the same 500 ms
  tunnel     throughput, connect and round trip through the engine against the same path
             without it, and the engine's CPU time per GB (bench/tunnel_cost.py)
  migration korven-cli migrate of a generated ~31 MB server document against `jq -c .`:
             wall time and peak resident memory
"""
import argparse
import ctypes
import datetime
import json
import os
import random
import re
import signal
import statistics
import tempfile
import subprocess
import sys
import threading
import time
from pathlib import Path

from processes import tree

WIDTH, HEIGHT = 380, 600  # the window's size; the virtual screen is made exactly this size
SETTLE_SECONDS = 1.5      # unchanged this long = the sign-in screen has settled
MATCH_SHARE = 0.97        # share of the reference's distinctive pixels a frame must show
POLL_SECONDS = 0.01
IDLE_SECONDS = 5.0
FIXED_CONNECT_WAIT = 10.0    # 2 s before the launch + 4 polls of 2 s
FIXED_DISCONNECT_WAIT = 0.5
STOP_GRACE = 3.0  # the engine's time to end on SIGTERM before it is killed


# ---------------------------------------------------------------- the X display's pixels
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class Screen:
    """Reads the root window's pixels (the window covers the whole virtual screen)."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise SystemExit(f"bench: cannot open display {display}")
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                        ctypes.POINTER(ctypes.c_uint)]
        self.x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        # A window may be destroyed between listing and asking about it (a program ending): Xlib's
        # default handler would end this process for the BadWindow; the call's 0 answer says enough.
        self.ignore_errors = X_ERROR_HANDLER(lambda display, event: 0)
        self.x11.XSetErrorHandler.argtypes = [X_ERROR_HANDLER]
        self.x11.XSetErrorHandler.restype = ctypes.c_void_p
        self.x11.XSetErrorHandler(self.ignore_errors)

    def window_mapped(self):
        """Whether a top-level window of the program's size is viewable (there is no window manager)."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return False
        try:
            for index in range(count.value):
                attributes = WindowAttributes()
                if (self.x11.XGetWindowAttributes(self.display, children[index], ctypes.byref(attributes))
                        and attributes.map_state == 2 and not attributes.override_redirect  # IsViewable
                        and attributes.width >= WIDTH // 2):
                    return True
            return False
        finally:
            if children:
                self.x11.XFree(children)

    def grab(self):
        image = self.x11.XGetImage(self.display, self.root, 0, 0, WIDTH, HEIGHT, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise SystemExit("bench: XGetImage failed")
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * HEIGHT)
        self.x11.XDestroyImage(image)
        return data  # 4 bytes per pixel (BGRX)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def sample(frame, step=4):
    """Every step-th pixel of every step-th row, as 3-byte colours."""
    row = WIDTH * 4
    return [frame[y * row + x * 4:y * row + x * 4 + 3] for y in range(0, HEIGHT, step) for x in range(0, WIDTH, step)]


def nearly_equal(a, b, tolerance=16):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b, strict=True))


def nearly_same(a, b):
    """At most a text caret's worth of change (it blinks in the focused field)."""
    return bin(int.from_bytes(a, "little") ^ int.from_bytes(b, "little")).count("1") <= 4000


class Reference:
    """The settled sign-in screen: the sample points whose colour is not the background's."""

    def __init__(self, frame):
        colours = sample(frame)
        background = max(set(colours), key=colours.count)
        self.points = [(i, c) for i, c in enumerate(colours) if c != background]
        self.background = background
        self.frame = frame

    def page_painted(self, frame):
        """The page's own background covers most of the frame (its first paint)."""
        colours = sample(frame, 16)
        return sum(nearly_equal(c, self.background) for c in colours) >= len(colours) // 2

    def share_shown(self, frame):
        colours = sample(frame)
        if not self.points:
            return 0.0
        return sum(nearly_equal(colours[i], c) for i, c in self.points) / len(self.points)


# ---------------------------------------------------------------- processes
libc = ctypes.CDLL(None, use_errno=True)


def become_subreaper():
    # Web processes outlive a killed program by a moment; they are re-parented here and reaped.
    libc.prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def process_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


ROLES = {"WebKitWebProces": "web process", "WebKitNetworkPr": "network", "WebKitGPUProces": "GPU process"}


def pss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def end_tree(process):
    pids = tree(process.pid)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        reap()
        if not any(Path(f"/proc/{pid}").exists() and process_name(pid) != "?" and not zombie(pid) for pid in pids):
            return
        time.sleep(0.02)


def zombie(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


# ---------------------------------------------------------------- start-up and memory
class Window:
    def __init__(self, name, argv, env, log):
        self.name, self.argv, self.env, self.log = name, argv, env, log
        self.reference = None
        self.settled_at = None  # monotonic time the calibration run's screen settled

    def launch(self):
        log = open(self.log, "ab")
        started = time.monotonic()
        process = subprocess.Popen(self.argv, env=self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        return process, started

    def calibrate(self, screen, timeout):
        """Runs the program until its screen stops changing; keeps that frame as the reference."""
        process, started = self.launch()
        try:
            last, steady_since = None, None
            while time.monotonic() - started < timeout:
                frame = screen.grab()
                now = time.monotonic()
                if process.poll() is not None:
                    raise SystemExit(f"bench: {self.name} ended with status {process.returncode} (log: {self.log})")
                if last is not None and nearly_same(frame, last) and len(set(sample(frame, 16))) > 4:
                    steady_since = steady_since or now
                    if now - steady_since >= SETTLE_SECONDS:
                        self.reference = Reference(frame)
                        self.settled_at = steady_since
                        return
                else:
                    steady_since = None
                last = frame
                time.sleep(0.1)
            raise SystemExit(f"bench: the screen of {self.name} did not settle within {timeout} s")
        finally:
            end_tree(process)

    def measure(self, screen, timeout):
        """The start-up timeline (seconds from exec to each mark), and PSS per role 5 s after the
        settled screen. Marks: the window mapped (X), the web process started (/proc), the page's
        background painted and the settled screen shown (the display's pixels)."""
        process, started = self.launch()
        marks = {}
        try:
            while True:
                before = time.monotonic()
                frame = screen.grab()
                if "window mapped" not in marks and screen.window_mapped():
                    marks["window mapped"] = before - started
                if "web process" not in marks and any(
                        process_name(pid) == "WebKitWebProces" for pid in tree(process.pid)):
                    marks["web process"] = before - started
                if "first paint" not in marks and self.reference.page_painted(frame):
                    marks["first paint"] = before - started
                if self.reference.share_shown(frame) >= MATCH_SHARE:
                    marks["settled screen"] = before - started
                    break
                if before - started > timeout:
                    raise SystemExit(f"bench: {self.name} did not show the sign-in screen within {timeout} s")
                if process.poll() is not None:
                    raise SystemExit(f"bench: {self.name} ended with status {process.returncode} (log: {self.log})")
                time.sleep(POLL_SECONDS)
            time.sleep(IDLE_SECONDS)
            parts, counts = {}, {}
            for pid in tree(process.pid):
                name = ROLES.get(process_name(pid), "host")
                parts[name] = parts.get(name, 0) + pss_kib(pid)
                counts[name] = counts.get(name, 0) + 1
            parts = {(f"{name} ×{counts[name]}" if counts[name] > 1 else name): kib for name, kib in parts.items()}
            return marks, parts
        finally:
            end_tree(process)


def start_x(work):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                               "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=open(work / "xvfb.log", "wb"))
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit(f"bench: Xvfb did not start (log: {work / 'xvfb.log'})")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


# ---------------------------------------------------------------- command timings
def timed(argv, env):
    """Wall seconds and peak resident KiB of one run; fails loudly on a non-zero status. GNU time
    starts the program: a child forked straight from this harness would report at least the
    harness's own high-water mark as its peak."""
    with tempfile.NamedTemporaryFile("r") as report:
        started = time.monotonic()
        process = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", report.name, *argv], env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.monotonic() - started
        if process.returncode != 0:
            raise SystemExit(f"bench: {' '.join(argv)} failed ({process.returncode}): "
                             f"{process.stderr.decode(errors='replace').strip()}")
        return elapsed, int(report.read().split()[-1])


def server_document(path, target_bytes):
    """A legacy-schema server document of about target_bytes, the same on every run. Written by a
    child process: the harness must stay small, as its own peak would show in the peak memory of
    every program it starts afterwards (a forked child keeps its parent's high-water mark)."""
    if path.exists() and abs(path.stat().st_size - target_bytes) < target_bytes * 0.05:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run([sys.executable, __file__, "--generate", str(path), str(target_bytes)], check=True)


def document_with_rules(count):
    rng = random.Random(31)
    words = ["stream", "cdn", "video", "mail", "shop", "news", "api", "static", "img", "auth", "cloud", "game"]
    zones = ["com", "net", "org", "ru", "io", "dev", "info", "app"]
    rules, servers = [], []
    for index in range(count):
        # Many servers (small objects) beside long domain lists (strings): both shapes weigh.
        servers += [{"type": "vless", "tag": f"proxy-{index}-{n}", "server": f"node{index}-{n}.example.org",
                     "server_port": 443, "uuid": "0b4ad9a8-7f45-4c1d-9a39-6cfa2f0e1c55", "flow": "xtls-rprx-vision",
                     "tls": {"enabled": True, "server_name": "www.microsoft.com",
                             "reality": {"enabled": True, "public_key": "Vt9c1kWzE3g2yQvX8uLr5nTbA0pHjD6sFoMiKeCwY4U",
                                         "short_id": f"{rng.randrange(1 << 32):08x}"}}}
                    for n in range(8)]
        domains = [f"{rng.choice(words)}{rng.randrange(100000)}.{rng.choice(words)}.{rng.choice(zones)}"
                   for _ in range(200)]
        rule = {"domain_suffix": domains, "outbound": rng.choice(["direct", "proxy", "block", "dns-out"])}
        if rng.random() < 0.3:
            rule["ip_cidr"] = [f"{rng.randrange(1, 224)}.{rng.randrange(256)}.{rng.randrange(256)}.0/24"
                               for _ in range(40)]
        rules.append(rule)
    return {
        "log": {"level": "warn", "timestamp": True},
        "dns": {"servers": [{"tag": "remote", "address": "https://1.1.1.1/dns-query", "address_resolver": "local",
                             "detour": "proxy"},
                            {"tag": "tls", "address": "tls://8.8.8.8", "detour": "direct"},
                            {"tag": "local", "address": "local"},
                            {"tag": "blocked", "address": "rcode://success"}],
                "rules": [{"domain_suffix": [".ru"], "server": "local"}], "strategy": "prefer_ipv4"},
        "inbounds": [{"type": "tun", "tag": "tun-in", "inet4_address": "172.19.0.1/30", "inet6_address": "fdfe::1/126",
                      "auto_route": True, "strict_route": True, "stack": "system",
                      "inet4_route_exclude_address": ["10.0.0.0/8", "192.168.0.0/16"]}],
        "outbounds": [{"type": "vless", "tag": "proxy", "server": "vpn.example.org", "server_port": 443,
                       "uuid": "0b4ad9a8-7f45-4c1d-9a39-6cfa2f0e1c55", "flow": "xtls-rprx-vision",
                       "tls": {"enabled": True, "server_name": "www.microsoft.com",
                               "reality": {"enabled": True, "public_key": "Vt9c1kWzE3g2yQvX8uLr5nTbA0pHjD6sFoMiKeCwY4U",
                                           "short_id": "6ba85179e30d4fc2"},
                               "utls": {"enabled": True, "fingerprint": "chrome"}}},
                      {"type": "direct", "tag": "direct"}, {"type": "dns", "tag": "dns-out"},
                      {"type": "block", "tag": "block"}] + servers,
        "route": {"rules": [{"protocol": "dns", "outbound": "dns-out"}] + rules, "final": "proxy",
                  "auto_detect_interface": True},
    }


def generate(path, target_bytes):
    # Pretty-printed as a service might send it; the rule count is scaled from a sample.
    sample_size = len(json.dumps(document_with_rules(20), indent=2))
    count = max(1, round(20 * target_bytes / sample_size))
    Path(path).write_text(json.dumps(document_with_rules(count), indent=2))


# ---------------------------------------------------------------- page bytes
def main_script(dist):
    index = (dist / "index.html").read_text()
    found = re.search(r'<script[^>]*type="module"[^>]*src="/?([^"]+)"', index)
    if not found:
        raise SystemExit(f"bench: no module script in {dist / 'index.html'}")
    return dist / found.group(1)


def brotli_size(path):
    return len(subprocess.run(["brotli", "-c", "-q", "11", str(path)], check=True, capture_output=True).stdout)


def fetched_before(log, settled_at):
    """The scripts and style sheets the bare web view served before its screen settled, in the
    order asked for (it logs each file it serves with the monotonic clock's microseconds)."""
    fetched = []
    for line in log.read_text(errors="replace").splitlines():
        parts = line.split(" ", 2)
        if (len(parts) == 3 and parts[0] == "served" and parts[1].isdigit() and int(parts[1]) / 1e6 <= settled_at
                and parts[2].endswith((".js", ".css")) and parts[2] not in fetched):
            fetched.append(parts[2])
    return fetched


def page_bytes(dist, fetched, rows, notes):
    script = main_script(dist)
    raw, packed = script.stat().st_size, brotli_size(script)
    rows.append(["main script of the page, raw / brotli", f"{raw:,} B / {packed:,} B", "",
                 f"{raw / 300_000:.2f}× / {packed / 88_000:.2f}× of the goal", "≤ 300,000 B / 88,000 B"])
    files = [dist / path.lstrip("/") for path in fetched]
    sizes = [(path, path.stat().st_size, brotli_size(path)) for path in files if path.is_file()]
    raw_all, packed_all = sum(size for _, size, _ in sizes), sum(size for _, _, size in sizes)
    rows.append([f"every script and style sheet fetched before the sign-in screen settles ({len(sizes)}), "
                 "raw / brotli", f"{raw_all:,} B / {packed_all:,} B", "",
                 f"{raw_all / 300_000:.2f}× / {packed_all / 90_000:.2f}× of the goal", "≤ 300,000 B / 90,000 B"])
    notes.append("page, fetched before the sign-in screen settled (as the bare web view served them): " + ", ".join(
        f"{path.name} {size:,} B / {packed:,} B" for path, size, packed in sizes))
    later = sorted(path.name for path in (dist / "assets").glob("*") if path.suffix in (".js", ".css")
                   and path not in files)
    if later:
        notes.append("page, not fetched before it settled: " + ", ".join(later))


# ---------------------------------------------------------------- start-up and memory
TIMELINE = ("window mapped", "web process", "first paint", "settled screen")


def measure_windows(args, env, work, pairs, rows, notes):
    """Start-up (with its timeline) and idle memory, paired against the bare web view; then the
    page's bytes as the bare web view fetched them."""
    build, dist = args.build.resolve(), args.build.resolve() / "dist"
    x_server, display = start_x(work)
    try:
        env = {**env, "DISPLAY": display}
        screen = Screen(display)
        ours = Window("KORVEN", [str(build / "korven")], env, work / "korven.log")
        bare = Window("bare web view", [str(args.bare), str(dist)], env, work / "bare.log")
        for window in (ours, bare):
            window.calibrate(screen, timeout=90)
        fetched = fetched_before(bare.log, bare.settled_at)
        same = ours.reference.share_shown(bare.reference.frame)
        print(f"bench: the bare web view settled on {same:.1%} of KORVEN's sign-in screen")
        # Both are timed to the same screen. The bare web view's compositing can hold a frame of
        # the page's entrance for a while under Xvfb, which its own calibration may take for the
        # end; KORVEN's settled screen is the one the page means.
        bare.reference = ours.reference
        runs = {ours.name: [], bare.name: []}
        for index in range(pairs):
            for window in ((ours, bare) if index % 2 == 0 else (bare, ours)):
                runs[window.name].append(window.measure(screen, timeout=90))
            for name, (marks, parts) in ((name, found[-1]) for name, found in runs.items()):
                print(f"bench: pair {index + 1}/{pairs}, {name}: "
                      + ", ".join(f"{mark} {marks.get(mark, float('nan')) * 1000:.0f} ms" for mark in TIMELINE)
                      + f"; PSS {mib(sum(parts.values())):.1f} MiB "
                      f"({', '.join(f'{k} {mib(v):.0f}' for k, v in sorted(parts.items()))})", flush=True)
        screen.close()
    finally:
        x_server.kill()
        x_server.wait()
    start_and_memory_rows(runs[ours.name], runs[bare.name], rows)
    notes.append("start-up timeline: ms from exec, median of the runs; the window mapped (viewable on the X "
                 "display), the web process started (/proc), first paint (the page's background covers the "
                 "frame), settled screen (the frame the start-up figure counts)")
    page_bytes(dist, fetched, rows, notes)


def start_and_memory_rows(ours, bare, rows):
    def settled(run):
        return run[0]["settled screen"]

    def total(run):
        return sum(run[1].values())

    def spread(runs):
        names = sorted({name for _, parts in runs for name in parts})
        return ", ".join(f"{name} {mib(median([parts.get(name, 0) for _, parts in runs])):.0f}" for name in names)

    def timeline(runs):
        return ", ".join(f"{mark} {median([marks.get(mark, float('nan')) for marks, _ in runs]) * 1000:.0f}"
                         for mark in TIMELINE)

    rows.append(["start to the painted sign-in screen", f"{median([settled(r) for r in ours]):.2f} s",
                 f"{median([settled(r) for r in bare]):.2f} s",
                 f"{median([settled(a) / settled(b) for a, b in zip(ours, bare, strict=True)]):.2f}×", "≤ 0.75×"])
    rows.append(["start-up timeline, ms from exec", timeline(ours), timeline(bare), "", ""])
    rows.append(["idle memory, PSS of all processes 5 s after that",
                 f"{mib(median([total(r) for r in ours])):.1f} MiB ({spread(ours)})",
                 f"{mib(median([total(r) for r in bare])):.1f} MiB ({spread(bare)})",
                 f"{median([total(a) / total(b) for a, b in zip(ours, bare, strict=True)]):.2f}×", "≤ 0.85×"])


# ---------------------------------------------------------------- idle CPU
IDLE_GOALS = {"sign-in screen shown": 0.002, "connected, window shown": 0.002,
              "connected, window minimized": 0.0002, "connected, window hidden by close": 0.0002}


def measure_idle_cpu(args, seconds, rows, notes):
    if b"KORVEN_AUTOMATION" not in (args.build / "korven").read_bytes():
        not_measured(rows, [f"idle CPU, {state}" for state in IDLE_GOALS],
                     "the states are reached through WebDriver, which only development builds accept")
        return
    import idle_cpu
    figures = idle_cpu.IdleStates(args.build.resolve(), args.out.parent / "idle", seconds,
                                  settle=2.0 if args.short else 5.0).measure_all()
    for state, goal in IDLE_GOALS.items():
        roles = figures.get(state)
        if roles is None:
            not_measured(rows, [f"idle CPU, {state}"], "no local VPN server here (/dev/net/tun)")
            continue
        total = sum(roles.values())
        split = ", ".join(f"{role} {spent * 1000:.0f}" for role, spent in sorted(roles.items()))
        rows.append([f"idle CPU, {state}", f"{total * 1000:.0f} ms in {seconds:.0f} s ({split})", "",
                     f"{total / seconds:.3%} of a core", f"≤ {goal:.2%}"])
    notes.append("idle CPU: the threads' run time (schedstat, ns; utime+stime where threads ended) of the program "
                 f"and every process it started, engine included, over {seconds:.0f} s after a settling pause, "
                 "nothing driven; "
                 "stage as the end-to-end tests build it (openbox, local VPN server and account service, the app "
                 "reached each state through WebDriver); minimized with xdotool, hidden by the window manager's "
                 "close request; screens in build/bench/idle/")


def measure_engine(args, env, cycles, rows, notes):
    """connect_vpn and disconnect_vpn as the window's host runs them: one `korven-cli session`
    holds the engine state, so a disconnect ends a child of its own (kill, reap, the leftover
    sweep, the settle wait). The engine is the real sing-box beside the tool."""
    record = (Path(__file__).resolve().parent.parent / "tests/golden/local_config/record.json").read_text().strip()
    engine_env = {key: value for key, value in env.items() if key != "DISPLAY"}
    session = subprocess.Popen([str(args.tool / "korven-cli"), "session"], env=engine_env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def call(line):
        started = time.monotonic()
        session.stdin.write(line + "\n")
        answer = json.loads(session.stdout.readline() or '{"ok": false, "error": "the session ended"}')
        if not answer.get("ok"):
            raise SystemExit(f"bench: {line.split()[0]} failed: {answer.get('error')}")
        return time.monotonic() - started

    def engine_pid():
        engines = [pid for pid in tree(session.pid) if process_name(pid) == "sing-box" and not zombie(pid)]
        if len(engines) != 1:
            raise SystemExit(f"bench: the session runs {len(engines)} engines, not one")
        return engines[0]

    def engine_end_after(pid, started, ended):
        # Polled while the disconnect runs: when the engine, asked to end, has ended.
        while not zombie(pid):
            time.sleep(0.001)
        ended.append(time.monotonic() - started)

    connects, disconnects, stops = [], [], []
    try:
        for _ in range(cycles):
            connects.append(call(f"connect_vpn {json.dumps({'config': json.loads(record)})}"))
            ended = []
            watch = threading.Thread(target=engine_end_after, args=(engine_pid(), time.monotonic(), ended))
            watch.start()
            disconnects.append(call("disconnect_vpn"))
            watch.join()
            stops.append(ended[0])
    finally:
        session.stdin.close()
        session.wait()
    rows.append(["disconnect beyond the fixed 500 ms wait", f"{median(disconnects) * 1000:.0f} ms in all",
                 "500 ms", f"{(median(disconnects) - FIXED_DISCONNECT_WAIT) * 1000:.0f} ms", "≤ 50 ms"])
    rows.append(["engine stop within the disconnect: from the call to the engine's end (SIGTERM, it removes "
                 f"its routes and rules; forced after {STOP_GRACE:.0f} s)", f"{median(stops) * 1000:.0f} ms", "500 ms",
                 f"{median(stops) / FIXED_DISCONNECT_WAIT:.2f}×", "≤ 1.0×"])
    rows.append(["connect beyond the fixed waits (2 s + 4 × 2 s)", f"{median(connects) * 1000:,.0f} ms in all",
                 "10,000 ms", f"{(median(connects) - FIXED_CONNECT_WAIT) * 1000:.0f} ms", "keep ≤ 100 ms"])
    notes.append("connect and disconnect: connect_vpn then disconnect_vpn in one `korven-cli session` (one engine "
                 "state, as in the window's host), with the real sing-box (TUN in the run's own network "
                 "namespace; the server it names is unreachable there, which the watch period does not notice)")


# ---------------------------------------------------------------- tunnel cost
def measure_tunnel(args, short, rows, notes):
    import tunnel_cost
    figures = tunnel_cost.measure(args.tool / "resources" / "sing-box", args.tool / "korven-cli",
                                  seconds=2 if short else 10, rounds=200 if short else 2000)
    rows.extend(tunnel_cost.rows(figures))
    notes.extend(tunnel_cost.notes(figures))


# ---------------------------------------------------------------- migration
def measure_migration(args, env, pairs, document_bytes, rows, notes):
    """korven-cli migrate of a large server document against jq, both in the same pairs."""
    cli = str(args.tool / "korven-cli")
    engine_env = {key: value for key, value in env.items() if key != "DISPLAY"}
    # Generated once and kept beside the results: the same document on every run.
    document = args.out.parent / f"server-{document_bytes // 1_000_000}mb.json"
    server_document(document, document_bytes)
    time_ratios, memory_ratios, ours_runs, jq_runs = [], [], [], []
    for index in range(pairs):
        runs = {}
        for name in (("korven", "jq") if index % 2 == 0 else ("jq", "korven")):
            argv = [cli, "migrate", str(document)] if name == "korven" else ["jq", "-c", ".", str(document)]
            runs[name] = timed(argv, engine_env)
        time_ratios.append(runs["korven"][0] / runs["jq"][0])
        memory_ratios.append(runs["korven"][1] / runs["jq"][1])
        ours_runs.append(runs["korven"])
        jq_runs.append(runs["jq"])
    size_mb = document.stat().st_size / 1e6
    notes.append("migration: generated document in the older schema (long domain lists and many server "
                 "objects), pretty-printed; peak memory is the maximum resident set (GNU time)")
    rows.append([f"migration of a {size_mb:.0f} MB server document",
                 f"{median([r[0] for r in ours_runs]):.2f} s, {mib(median([r[1] for r in ours_runs])):.0f} MiB peak",
                 f"jq -c . {median([r[0] for r in jq_runs]):.2f} s, "
                 f"{mib(median([r[1] for r in jq_runs])):.0f} MiB peak",
                 f"{median(time_ratios):.2f}× time, {median(memory_ratios):.2f}× peak memory", "≤ 1.0× both"])


# ---------------------------------------------------------------- report
def mib(kib):
    return kib / 1024


def median(values):
    return statistics.median(values)


def write_report(rows, notes, out):
    lines = ["| measure | KORVEN | yardstick | figure | goal |", "|---|---|---|---|---|"]
    lines += [f"| {' | '.join(row)} |" for row in rows]
    text = "\n".join(lines) + "\n\n" + "\n".join(f"- {note}" for note in notes) + "\n"
    print()
    print(text)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text)
    print(f"bench: written to {out}")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--short", action="store_true", help="one pair of each, a small document (for CI)")
    parser.add_argument("--build", required=True, type=Path, help="the build folder (korven, korven-cli, dist)")
    parser.add_argument("--bare", required=True, type=Path, help="the yardstick program")
    parser.add_argument("--tool", required=True, type=Path,
                        help="a folder with korven-cli, sing-box in resources/")
    parser.add_argument("--engine-runs", action="store_true",
                        help="run sing-box (only in a network namespace of the run's own: it sets up a TUN)")
    parser.add_argument("--work", required=True, type=Path, help="a scratch folder")
    parser.add_argument("--out", required=True, type=Path, help="where the table goes")
    return parser.parse_args()


def private_environment(work):
    """The environment both programs run in: a home of the run's own and the machine's defaults."""
    env = dict(os.environ)
    home = work / "home"
    for key, sub in (("HOME", ""), ("XDG_DATA_HOME", ".local/share"), ("XDG_CONFIG_HOME", ".config"),
                     ("XDG_CACHE_HOME", ".cache")):
        (home / sub).mkdir(parents=True, exist_ok=True)
        env[key] = str(home / sub)
    runtime = work / "runtime"
    runtime.mkdir(mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = str(runtime)
    # Both programs run with the machine's defaults: no renderer or driver chosen from outside.
    for key in ("KORVEN_AUTOMATION", "WEBKIT_INSPECTOR_SERVER", "WEBKIT_DISABLE_DMABUF_RENDERER",
                "WEBKIT_DISABLE_COMPOSITING_MODE", "LIBGL_ALWAYS_SOFTWARE"):
        env.pop(key, None)
    return env


def not_measured(rows, names, why):
    rows.extend([name, f"not measured: {why}", "", "", ""] for name in names)


def run_notes(args, pairs, engine_pairs, load_before):
    load_after = os.getloadavg()
    return [
        f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, build {args.build.resolve().name}, "
        f"{pairs} pair(s) of each window run and migration, {engine_pairs} of each engine call"
        + (" (short run: figures are rough)" if args.short else ""),
        f"load average {load_before[0]:.1f} before, {load_after[0]:.1f} after ({os.cpu_count()} cores); ratios are "
        "medians of back-to-back pairs, so shared load falls on both sides",
        f"Xvfb {WIDTH}×{HEIGHT}, software rendering; start-up read from the display's pixels "
        f"(≥ {MATCH_SHARE:.0%} of the distinctive pixels of KORVEN's settled sign-in screen, for both)",
    ]


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--generate":
        generate(sys.argv[2], int(sys.argv[3]))
        return
    args = parse_arguments()
    pairs = 1 if args.short else 7
    engine_pairs = 1 if args.short else 3
    args.work = args.work.resolve()
    args.work.mkdir(parents=True, exist_ok=True)
    become_subreaper()
    load_before = os.getloadavg()
    env = private_environment(args.work)
    rows, notes = [], []

    measure_windows(args, env, args.work, pairs, rows, notes)
    if args.engine_runs:
        measure_idle_cpu(args, 5.0 if args.short else 30.0, rows, notes)
        measure_engine(args, env, engine_pairs, rows, notes)
        measure_tunnel(args, args.short, rows, notes)
    else:
        not_measured(rows, [f"idle CPU, {state}" for state in IDLE_GOALS] + [
            "disconnect beyond the fixed 500 ms wait", "engine stop within the disconnect",
            "connect beyond the fixed waits (2 s + 4 × 2 s)", "tunnel cost"],
            "the engine and the local VPN server need root and a network namespace of their own")
    measure_migration(args, env, pairs, 3_000_000 if args.short else 31_000_000, rows, notes)
    write_report(rows, run_notes(args, pairs, engine_pairs, load_before) + notes, args.out)


if __name__ == "__main__":
    main()
