"""Idle CPU: what the program and every process it started cost while nothing happens, in four
states (sign-in screen shown; connected with the window shown, minimized, hidden by close).

The stage is the end-to-end tests' (tests/e2e): a virtual display with a window manager, the
local VPN server and account service in the run's own network namespace, and the real app driven
through WebDriver to reach each state. Nothing is driven while a state is measured."""

import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

import window_manager  # noqa: E402
from app import App  # noqa: E402
from environment import TEST_EMAIL, TEST_PASSWORD, Run, wait_until  # noqa: E402
from processes import tree  # noqa: E402

TICK_SECONDS = 1 / os.sysconf("SC_CLK_TCK")
ROLES = {"WebKitWebProces": "web", "WebKitNetworkPr": "network", "WebKitGPUProces": "GPU", "sing-box": "engine"}


def cpu_of(pid):
    """(role, utime+stime in seconds, run time in seconds of the live threads) of one process.
    utime+stime counts in clock ticks (10 ms): too coarse alone for 0.02 % of 30 s (6 ms), so
    the threads' run time in nanoseconds (schedstat) is read beside it."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        name = Path(f"/proc/{pid}/comm").read_text().strip()
        ran = 0
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                ran += int(Path(f"/proc/{pid}/task/{task}/schedstat").read_text().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    except OSError:
        return None
    return ROLES.get(name, "host"), (int(fields[11]) + int(fields[12])) * TICK_SECONDS, ran / 1e9


def snapshot(roots):
    taken = {}
    for root in roots:
        for pid in tree(root):
            found = cpu_of(pid)
            if found:
                taken[pid] = found
    return taken


def threads(roots):
    """{(pid, tid): (process role, thread name, run time ns, times scheduled)} of every live thread:
    schedstat's third field counts the times a thread was put on a CPU, i.e. its wake-ups."""
    found = {}
    for root in roots:
        for pid in tree(root):
            try:
                role = ROLES.get(Path(f"/proc/{pid}/comm").read_text().strip(), "host")
                tids = os.listdir(f"/proc/{pid}/task")
            except OSError:
                continue
            for tid in tids:
                try:
                    name = Path(f"/proc/{pid}/task/{tid}/comm").read_text().strip()
                    ran, _, runs = Path(f"/proc/{pid}/task/{tid}/schedstat").read_text().split()[:3]
                except (OSError, ValueError):
                    continue
                found[(pid, tid)] = (role, name, int(ran), int(runs))
    return found


def wakeups(before, after, seconds):
    """Lines naming the threads that ran in the interval, most run time first."""
    lines = []
    for key, (role, name, ran, runs) in after.items():
        _, _, ran_before, runs_before = before.get(key, (role, name, 0, 0))
        if runs > runs_before:
            lines.append((ran - ran_before, f"{role:8} {name:16} {runs - runs_before:6} wake-ups "
                                            f"{(ran - ran_before) / 1e6:9.2f} ms"))
    lines.sort(reverse=True)
    return [f"threads that ran in {seconds:.0f} s:"] + [line for _, line in lines]


def measure(roots, seconds, log=None):
    """CPU seconds per role over `seconds` of nothing happening. A process's figure is its threads'
    run time, unless its tick count is more than two ticks larger: then threads that ended in the
    interval took time the live threads' figures no longer hold."""
    before, threads_before = snapshot(roots), threads(roots)
    time.sleep(seconds)
    after, threads_after = snapshot(roots), threads(roots)
    if log:
        log.write_text("\n".join(wakeups(threads_before, threads_after, seconds)) + "\n")
    spent = {}
    for pid, (role, ticks, ran) in after.items():
        _, ticks_before, ran_before = before.get(pid, (role, 0.0, 0.0))
        by_ticks, by_run_time = ticks - ticks_before, ran - ran_before
        measured = by_ticks if by_ticks > by_run_time + 2 * TICK_SECONDS else by_run_time
        spent[role] = spent.get(role, 0.0) + max(measured, 0.0)
    return spent


def visible_windows(run, pid):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=run.env,
                          capture_output=True, text=True).stdout.split()


class IdleStates:
    """Walks the app through the four states and measures each."""

    def __init__(self, build: Path, artifacts: Path, seconds: float, settle: float):
        self.run = Run(build)
        self.run.artifacts = artifacts
        self.run.service_log = artifacts / "devservice.log"
        artifacts.mkdir(parents=True, exist_ok=True)
        self.seconds, self.settle = seconds, settle
        self.app = None
        self.results = {}  # state -> {role: CPU seconds}

    def roots(self):
        return [self.app.pid] + [pid for pid in self.run.engines() if pid not in tree(self.app.pid)]

    def state(self, name, shot=None):
        time.sleep(self.settle)
        if shot:
            self.app.screenshot(self.run.artifacts / f"{shot}.png")
        log = self.run.artifacts / ("threads-" + name.replace(",", "").replace(" ", "-") + ".txt")
        self.results[name] = measure(self.roots(), self.seconds, log)
        total = sum(self.results[name].values())
        print(f"bench: idle CPU, {name}: {total * 1000:.1f} ms over {self.seconds:.0f} s "
              f"({total / self.seconds:.3%} of a core)", flush=True)

    def walk(self):
        run = self.run
        run.start_display()
        run.start_vpn_server()
        run.start_service()
        run.start_driver()
        self.app = App(run, "bench-idle")
        self.app.session.wait_for(css="input[type=password]", timeout=60, what="the sign-in form")
        self.state("sign-in screen shown", "idle-sign-in")
        if run.vpn_server is None:
            return  # no tunnel here: the connected states cannot be reached
        self.app.sign_in(TEST_EMAIL, TEST_PASSWORD)
        self.app.press("ПОДКЛЮЧИТЬ")
        self.app.wait_status("connected", 90)
        self.state("connected, window shown", "idle-connected")
        window = visible_windows(run, self.app.pid)[0]
        subprocess.run(["xdotool", "windowminimize", window], env=run.env, check=True)
        wait_until(lambda: not visible_windows(run, self.app.pid), 20, "the window to minimize")
        self.state("connected, window minimized")
        subprocess.run(["xdotool", "windowactivate", "--sync", window], env=run.env, check=True)
        wait_until(lambda: visible_windows(run, self.app.pid), 20, "the window to come back")
        time.sleep(self.settle)
        self.app.screenshot(run.artifacts / "idle-connected-restored.png")
        window_manager.close_window(run.env["DISPLAY"], int(window))
        wait_until(lambda: not visible_windows(run, self.app.pid), 20, "the window to hide")
        self.state("connected, window hidden by close")

    def measure_all(self):
        try:
            self.walk()
        finally:
            if self.app is not None:
                try:
                    self.app.close()
                except Exception as error:  # the sweep below ends whatever is left
                    print(f"bench: ending the app: {error}", file=sys.stderr)
            self.run.stop()
        return self.results


if __name__ == "__main__":
    # By hand, under dbus-run-session in namespaces of its own: bench/idle_cpu.py BUILD_DIR OUT_DIR [SECONDS]
    figures = IdleStates(Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve(),
                         float(sys.argv[3]) if len(sys.argv) > 3 else 30, 5).measure_all()
    for state, roles in figures.items():
        print(state, {role: round(seconds * 1000, 1) for role, seconds in roles.items()})
