#!/usr/bin/env python3
"""Start-up of both programs against reference programs of our own, under three asset hosts.

Usage: startup_peer.py MORVISHGEN BRINDLOCK EMPTY_WINDOW BARE_QUESTION [--rounds N]
                     [--earlier-morvishgen PATH]

Runs as root: it moves itself into private network and mount namespaces (`unshare -n -m`),
so the hosts below never meet anything else on the machine, and starts its own Xvfb there.
Each round starts every program once per host condition, interleaved:

  no host       nothing listens on 127.0.0.1:8443
  stalled host  a listener on 127.0.0.1:8443 takes connections and never answers
  working host  tools/asset-host.py serves assets/ (its CA trusted for the run through a
                bind mount over the system's CA bundle, inside the private mount namespace)

For each start it measures the time from the start to the first top-level window mapped
(an X MapNotify on the root window, seen through libX11), the process's CPU time, the shared
libraries it has mapped and its peak RSS (getrusage of the child, after it has been ended a fixed time after mapping). The
vault runs as root (no relaunch) with HOME in a temporary folder; its first window is the key
question box. It prints medians and each program's ratio to its reference: the generator to
the empty window, the vault to the bare question box; then the goals: the generator's window
at most 1.5 times the empty window's time with no host and with a stalled host ("met" or "not
met"), and the vault's first box kept near 1.18 times the bare box's ("keep"). With a stalled
host the generator's window waits its bounded first show (FIRST_SHOW_WAIT) for the logo by
design: that goal is checked on the time less that wait, and the raw ratio is printed beside it.
With --earlier-morvishgen, an earlier build of the generator runs in the same rounds, against the
same empty window.
"""

import argparse
import ctypes
import os
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parent.parent
PORT = 8443
HOLD_AFTER_MAP = 0.3  # seconds a program lives after its window is mapped
MAP_LIMIT = 30.0  # seconds to wait for a window before counting the start as failed
# The generator's first show waits at most this long for the logo's outcome (first_show_wait in
# common/ui/first_shown.h); a stalled host always takes all of it.
FIRST_SHOW_WAIT = 0.040
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class XMapEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("event", ctypes.c_ulong),
        ("window", ctypes.c_ulong),
        ("override_redirect", ctypes.c_int),
    ]


class MapWatcher:
    """Sees top-level windows being mapped on the display."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display)
        root = self.x.XDefaultRootWindow(self.display)
        self.x.XSelectInput(self.display, root, SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XSync(self.display, 0)
        self.fd = self.x.XConnectionNumber(self.display)

    def drain(self):
        event = XEvent()
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, ctypes.byref(event))

    def wait_for_map(self, deadline):
        """Time of the first mapping of a normal top-level window, or None at the deadline."""
        event = XEvent()
        while True:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, ctypes.byref(event))
                if event.type == MAP_NOTIFY:
                    mapped = ctypes.cast(ctypes.byref(event), ctypes.POINTER(XMapEvent)).contents
                    if not mapped.override_redirect:
                        return time.perf_counter()
            left = deadline - time.perf_counter()
            if left <= 0:
                return None
            select.select([self.fd], [], [], left)


def enter_namespaces():
    """Re-runs this script in private network and mount namespaces, once."""
    if os.environ.get("STARTUP_BENCH_INSIDE") == "1":
        return
    if os.geteuid() != 0:
        sys.exit("startup_peer.py needs root for its private network namespace")
    env = dict(os.environ, STARTUP_BENCH_INSIDE="1")
    command = ["unshare", "--net", "--mount", "--propagation", "private", sys.executable]
    sys.exit(subprocess.call(command + sys.argv, env=env))


def start_xvfb():
    """Starts Xvfb on a free display number; gives the process and the display name."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
         "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as chosen:
        number = chosen.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


class StalledHost:
    """Takes connections on 127.0.0.1:PORT and never answers (a child process)."""

    def __init__(self):
        self.process = subprocess.Popen([sys.executable, "-c", (
            "import socket, select\n"
            "s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
            f"s.bind(('127.0.0.1', {PORT})); s.listen(64); kept = []\n"
            "print('ready', flush=True)\n"
            "while True: kept.append(s.accept()[0])\n")], stdout=subprocess.PIPE)
        self.process.stdout.readline()

    def stop(self):
        self.process.kill()
        self.process.wait()


class WorkingHost:
    """tools/asset-host.py on 127.0.0.1:PORT, its CA trusted through the system bundle."""

    def __init__(self, state_dir):
        self.process = subprocess.Popen(
            [sys.executable, str(SOURCE_DIR / "tools" / "asset-host.py"), "--port", str(PORT),
             "--state-dir", str(state_dir)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not port_open():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the asset host did not start")
            time.sleep(0.05)
        bundle = Path(state_dir) / "bundle.pem"
        system = Path("/etc/ssl/certs/ca-certificates.crt")
        bundle.write_bytes(system.read_bytes() + (Path(state_dir) / "ca.pem").read_bytes())
        # Inside the private mount namespace only; gone with it.
        subprocess.check_call(["mount", "--bind", str(bundle), str(system)])
        self.system = system

    def stop(self):
        subprocess.call(["umount", str(self.system)])
        self.process.terminate()
        self.process.wait()


def port_open():
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", PORT)) == 0


def shared_libraries(pid):
    """How many shared library files the process has mapped."""
    with open(f"/proc/{pid}/maps") as maps:
        return len({line.split()[5] for line in maps
                    if len(line.split()) >= 6 and ".so" in line.split()[5]})


def run_once(watcher, command, env, cwd):
    """Starts `command`; gives (seconds to map, CPU seconds, peak RSS in KiB, shared libraries
    mapped at the end of its life)."""
    watcher.drain()
    started = time.perf_counter()
    child = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    mapped = watcher.wait_for_map(started + MAP_LIMIT)
    libraries = 0
    if mapped is not None:
        time.sleep(HOLD_AFTER_MAP)  # the same life after mapping for every program
        libraries = shared_libraries(child.pid)
    child.send_signal(signal.SIGKILL)
    _, _, usage = os.wait4(child.pid, 0)
    child.returncode = 0
    if mapped is None:
        raise RuntimeError(f"{command[0]} mapped no window within {MAP_LIMIT} s")
    return mapped - started, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, libraries


# The goals, each a program's time to its first window against its reference's, under a host
# condition: (program, reference, condition, what is measured, the goal's text, the bound, or
# None where the figure is only to be kept where it is).
GOALS = [
    ("morvishgen", "empty window", "no host", "morvishgen window, no host", "<= 1.50", 1.5, 0),
    ("morvishgen", "empty window", "stalled host", "morvishgen window, stalled host", "", None,
     0),
    ("morvishgen", "empty window", "stalled host", "  less the first-show wait", "<= 1.50", 1.5,
     FIRST_SHOW_WAIT),
    ("brindlock", "bare question", "no host", "brindlock first box, no host", "keep ~1.18",
     None, 0),
]


def print_goals(results, programs):
    """The goal lines: each ratio of the time to the first window, the goal beside it and
    whether it is met ("keep" for a figure that is only to be kept)."""
    def median_wall(condition, name):
        return statistics.median(r[0] for r in results[(condition, name)])

    print()
    print("Goals (time to the first window, against the reference)")
    print()
    header = f"| {'measure':<33} | {'ratio':>5} | {'goal':<10} | {'status':<7} |"
    print(header)
    print("|" + "|".join("-" * (len(cell)) for cell in header.split("|")[1:-1]) + "|")
    for program, reference, condition, measure, goal, bound, allowed in GOALS:
        ratio = (median_wall(condition, program) - allowed) / median_wall(condition, reference)
        if not goal:
            status = ""
        elif bound is None:
            status = "keep"
        else:
            status = "met" if ratio <= bound else "not met"
        print(f"| {measure:<33} | {ratio:5.2f} | {goal:<10} | {status:<7} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("morvishgen")
    parser.add_argument("brindlock")
    parser.add_argument("empty_window")
    parser.add_argument("bare_question")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--earlier-morvishgen")
    args = parser.parse_args()
    enter_namespaces()
    subprocess.check_call(["ip", "link", "set", "lo", "up"])

    xvfb, display = start_xvfb()
    work = Path(tempfile.mkdtemp(prefix="startup-bench-"))
    try:
        home = work / "home"
        home.mkdir()
        env = dict(os.environ, DISPLAY=display, HOME=str(home), QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        watcher = MapWatcher(display)
        programs = [
            ("empty window", [args.empty_window]),
            ("morvishgen", [args.morvishgen]),
            ("bare question", [args.bare_question]),
            ("brindlock", [args.brindlock]),
        ]
        references = {"morvishgen": "empty window", "brindlock": "bare question"}
        if args.earlier_morvishgen:
            programs.insert(2, ("earlier gen", [args.earlier_morvishgen]))
            references["earlier gen"] = "empty window"
        conditions = ["no host", "stalled host", "working host"]
        results = {(c, name): [] for c in conditions for name, _ in programs}

        def under(condition, body):
            host = None
            if condition == "stalled host":
                host = StalledHost()
            elif condition == "working host":
                host = WorkingHost(work / "asset-host")
            try:
                body()
            finally:
                if host is not None:
                    host.stop()

        # One start of each, not counted: fills the file and font caches.
        under("no host", lambda: [run_once(watcher, cmd, env, work) for _, cmd in programs])
        for round_number in range(args.rounds):
            for condition in conditions:
                def one_round(condition=condition):
                    for name, command in programs:
                        results[(condition, name)].append(run_once(watcher, command, env, work))
                under(condition, one_round)
            print(f"round {round_number + 1}/{args.rounds} done", file=sys.stderr, flush=True)

        print(f"Start-up, median of {args.rounds} interleaved rounds "
              f"(time to the first window mapped; CPU until {HOLD_AFTER_MAP} s after it; "
              f"shared libraries mapped then)")
        print()
        header = (f"| {'condition':<13} | {'program':<13} | {'to window ms':>12} | "
                  f"{'ratio':>5} | {'CPU ms':>7} | {'ratio':>5} | {'peak RSS MiB':>12} | "
                  f"{'ratio':>5} | {'libs':>4} |")
        print(header)
        print("|" + "|".join("-" * (len(cell)) for cell in header.split("|")[1:-1]) + "|")
        for condition in conditions:
            medians = {}
            for name, _ in programs:
                runs = results[(condition, name)]
                medians[name] = tuple(statistics.median(r[i] for r in runs) for i in range(4))
            for name, _ in programs:
                wall, cpu, rss, libraries = medians[name]
                reference = references.get(name)
                if reference:
                    rw, rc, rr, _ = medians[reference]
                    ratios = (f"{wall / rw:5.2f}", f"{cpu / rc:5.2f}", f"{rss / rr:5.2f}")
                else:
                    ratios = ("", "", "")
                print(f"| {condition:<13} | {name:<13} | {wall * 1000:12.1f} | {ratios[0]:>5} | "
                      f"{cpu * 1000:7.1f} | {ratios[1]:>5} | {rss / 1024:12.1f} | "
                      f"{ratios[2]:>5} | {libraries:4.0f} |")
        print_goals(results, programs)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
