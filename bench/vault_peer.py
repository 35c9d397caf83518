#!/usr/bin/env python3
"""The vault's real open and save, round by round against their bare OpenSSL floors and
Python's `cryptography`, the real window's Save click against the store's save, and the peak
memory of opening, as one table of medians and one of ratios, each beside its goal.

    vault_peer.py BENCH_BINARY WINDOW_BINARY MEMORY_BINARY [--dir DIR] [--rounds R]
                  [--sizes N,N,...]

BENCH_BINARY is vault_file_bench, WINDOW_BINARY vault_window_bench, MEMORY_BINARY
vault_open_memory. Every round runs, for each N, the C++ open and save and their floors, the
window's Save click and the store's save (one repetition each, filtered by N), then the same
open and save in Python on the same files. Each figure is the median over the rounds, in CPU
time and wall time; the machine may be shared, and the interleaving gives every side the same
share of the noise. After the rounds, the peak memory that opening the largest file adds is
measured in fresh processes: the store alone, the window, and Python.

Goals (wall time: a save mostly waits for the disk):
  open  <= 1.3 x its floor (read, decode, check and decrypt each token with bare EVP), at 1,000
           to 300,000 entries;
  save  <= 1.3 x its floor (every token made with bare EVP, the text laid out, written to a new
           file, fsynced, renamed, the folder fsynced);
  the window's Save click, to the "Success" box on screen, <= the same click in a 10-entry
           vault + 1.2 x the store's save;
  (Python / C++ for open and save is printed for information);
  opening 100,000 entries in the window adds <= 1.5 x the file's size to the peak memory;
  the site field: the first letter at 100,000 sites shows its suggestions within 16 ms of the
           same at 100 sites, at 430,000 (the file-size limit) within 50 ms; each further
           letter within one frame (16.7 ms).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from cryptography.fernet import Fernet

SIZES = (1000, 10000, 100000)
# Opening is also measured at 300,000 entries; the window's click also in a 10-entry vault.
OPEN_ONLY_SIZE = 300000
CLICK_BASE_SIZE = 10
# The site field's letters: at 100 sites, 100,000 and at the file-size limit.
FINDER_SIZES = (100, 100000, 430000)


def make_passwords(count):
    """The entries of bench/vault_bench_files.cpp: site i and its 20-character password."""
    return {
        "site-%06d.example.com" % i: "".join(
            chr(0x21 + (i * 7919 + j * 104729) % 94) for j in range(20))
        for i in range(count)
    }


def cpp_round(binary, folder, count, min_time, names="[A-Za-z]+"):
    """{name: (cpu seconds, wall seconds)} of one repetition of each C++ benchmark at N whose
    name matches `names`."""
    # Each figure is taken after a warm-up as long as its measurement: a fresh process pays
    # for its first touch of a large buffer (page faults, costly on a virtual machine), which
    # would otherwise weigh on whichever side runs fewest iterations. The window writes its
    # logo's diagnostic lines on standard output: the figures go to a file of their own.
    report = os.path.join(folder, "report.json")
    subprocess.run(
        [binary, "--benchmark_out_format=json", "--benchmark_out=" + report,
         "--benchmark_min_time=%g" % min_time, "--benchmark_min_warmup_time=%g" % min_time,
         "--benchmark_filter=^BM_%s/%d$" % (names, count)],
        env=dict(os.environ, VAULT_BENCH_DIR=folder), check=True, capture_output=True, text=True)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    figures = {}
    with open(report, encoding="utf-8") as f:
        benchmarks = json.load(f)["benchmarks"]
    for bench in benchmarks:
        if "error_occurred" in bench:
            raise RuntimeError("%s: %s" % (bench["name"], bench.get("error_message")))
        unit = scale[bench["time_unit"]]
        figures[bench["run_name"].split("/")[0][3:]] = (bench["cpu_time"] * unit,
                                                        bench["real_time"] * unit)
    return figures


def timed(work, min_time):
    """(CPU, wall) seconds per call of `work`, calling it until min_time of wall time passed."""
    calls = 0
    c0, w0 = time.process_time(), time.perf_counter()
    while True:
        work()
        calls += 1
        if time.perf_counter() - w0 >= min_time:
            break
    return (time.process_time() - c0) / calls, (time.perf_counter() - w0) / calls


class PythonPeer:
    """Opens the C++ side's N-entry file and saves its own, as a Python vault would."""

    def __init__(self, folder, count):
        with open(os.path.join(folder, "vault-%d.key" % count), "rb") as f:
            self.fernet = Fernet(f.read())
        self.source = os.path.join(folder, "vault-%d.json" % count)
        self.target = os.path.join(folder, "python-%d.json" % count)
        self.folder = folder
        self.count = count
        self.passwords = make_passwords(count)

    def open(self):
        with open(self.source, "rb") as f:
            tokens = json.loads(f.read())
        passwords = {site: self.fernet.decrypt(token.encode("ascii")).decode("utf-8")
                     for site, token in tokens.items()}
        assert len(passwords) == self.count

    def save(self):
        tokens = {site: self.fernet.encrypt(password.encode("utf-8")).decode("ascii")
                  for site, password in self.passwords.items()}
        text = json.dumps(tokens, indent=4).encode("ascii")
        handle, temporary = tempfile.mkstemp(dir=self.folder)
        try:
            os.write(handle, text)
            os.fsync(handle)
        finally:
            os.close(handle)
        os.replace(temporary, self.target)


PYTHON_OPEN_MEMORY = r"""
import json, sys
from cryptography.fernet import Fernet
def hwm():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
fernet = Fernet(open(sys.argv[1], "rb").read())
open("/proc/self/clear_refs", "w").write("5")
before = hwm()
with open(sys.argv[2], "rb") as f:
    tokens = json.loads(f.read())
passwords = {site: fernet.decrypt(token.encode("ascii")).decode("utf-8")
             for site, token in tokens.items()}
print(hwm() - before)
"""


def peak_growth(memory_binary, folder, count):
    """Peak memory added by opening the N-entry file:
    ({"store": bytes, "window": bytes, "python": bytes}, file bytes)."""
    key = os.path.join(folder, "vault-%d.key" % count)
    path = os.path.join(folder, "vault-%d.json" % count)
    growth = {}
    file_bytes = 0
    for mode in ("store", "window"):
        out = subprocess.run([memory_binary, mode, key, path], check=True, capture_output=True,
                             text=True).stdout.split()
        fields = dict(zip(out[0::2], out[1::2]))
        growth[mode] = int(fields["peak_growth_bytes"])
        file_bytes = int(fields["file_bytes"])
    growth["python"] = int(subprocess.run([sys.executable, "-c", PYTHON_OPEN_MEMORY, key, path],
                                          check=True, capture_output=True, text=True).stdout)
    return growth, file_bytes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("window_binary")
    parser.add_argument("memory_binary")
    parser.add_argument("--dir", help="folder for the files (default: a new temporary one)")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--min-time", type=float, default=0.2,
                        help="seconds each figure of a round runs at least")
    parser.add_argument("--sizes", default=",".join(map(str, SIZES)))
    args = parser.parse_args()
    sizes = [int(n) for n in args.sizes.split(",")]

    folder = args.dir or tempfile.mkdtemp(prefix="vault-bench-", dir=os.getcwd())
    samples = {}  # (name, N) -> [(cpu, wall), ...]
    try:
        peers = {}
        for round_number in range(args.rounds):
            for count in sizes:
                for binary in (args.binary, args.window_binary):
                    for name, figure in cpp_round(binary, folder, count, args.min_time).items():
                        samples.setdefault((name, count), []).append(figure)
                if count not in peers:
                    peers[count] = PythonPeer(folder, count)
                peer = peers[count]
                samples.setdefault(("PyOpen", count), []).append(timed(peer.open, args.min_time))
                samples.setdefault(("PySave", count), []).append(timed(peer.save, args.min_time))
            for name, figure in cpp_round(args.binary, folder, OPEN_ONLY_SIZE, args.min_time,
                                          "(Open|FloorOpen|FloorOpenInPieces)").items():
                samples.setdefault((name, OPEN_ONLY_SIZE), []).append(figure)
            for name, figure in cpp_round(args.window_binary, folder, CLICK_BASE_SIZE,
                                          args.min_time, "WindowSave").items():
                samples.setdefault((name, CLICK_BASE_SIZE), []).append(figure)
            for count in FINDER_SIZES:
                for name, figure in cpp_round(args.window_binary, folder, count, args.min_time,
                                              "(FirstLetter|NextLetter)").items():
                    samples.setdefault((name, count), []).append(figure)
            print("round %d of %d done" % (round_number + 1, args.rounds), file=sys.stderr)
        memory = peak_growth(args.memory_binary, folder, max(sizes))
    finally:
        if not args.dir:
            shutil.rmtree(folder, ignore_errors=True)

    def median(name, count):
        figures = samples[(name, count)]
        return (statistics.median(f[0] for f in figures),
                statistics.median(f[1] for f in figures))

    print("Vault open and save: medians of %d interleaved rounds on a shared machine, "
          "milliseconds of CPU / wall time" % args.rounds)
    print("%8s  %-17s %-17s %-17s %-17s %-17s %-17s" %
          ("entries", "open C++", "open floor", "open Python", "save C++", "save floor",
           "save Python"))
    for count in sizes:
        cells = ["%7.2f / %7.2f" % tuple(x * 1e3 for x in median(name, count))
                 for name in ("Open", "FloorOpen", "PyOpen", "Save", "FloorSave", "PySave")]
        print("%8d  %s" % (count, " ".join("%-17s" % c for c in cells)))

    print("%8s  %-17s %-17s" % ("entries", "window Save click", "store save"))
    for count in sizes:
        cells = ["%7.2f / %7.2f" % tuple(x * 1e3 for x in median(name, count))
                 for name in ("WindowSave", "StoreSave")]
        print("%8d  %s" % (count, " ".join("%-17s" % c for c in cells)))

    print()
    print("Ratios: CPU / wall; the goal is checked on the figure it names")
    print("%-36s %8s  %-15s %-12s %s" % ("ratio", "entries", "CPU / wall", "goal", "status"))
    all_met = True

    def row(label, count, ours, base, goal, at_most, on_wall=True, checked=True):
        nonlocal all_met
        a, b = median(ours, count), median(base, count)
        cpu, wall = a[0] / b[0], a[1] / b[1]
        figure = wall if on_wall else cpu
        met = figure <= goal if at_most else figure >= goal
        status = ("met" if met else "not met") if checked else "(for information)"
        if checked:
            all_met = all_met and met
        print("%-36s %8d  %5.2f / %5.2f  %-12s %s" %
              (label, count, cpu, wall,
               "%s %g %s" % ("<=" if at_most else ">=", goal, "wall" if on_wall else "CPU"),
               status))

    for count in sizes + [OPEN_ONLY_SIZE]:
        row("open / its floor", count, "Open", "FloorOpen", 1.3, True)
    # The floor reads the file whole; the store reads it in pieces, which saves the floor's
    # page faults of a file-sized buffer. The same floor reading in pieces, beside it:
    for count in sizes + [OPEN_ONLY_SIZE]:
        row("open / floor read in pieces", count, "Open", "FloorOpenInPieces", 1.3, True,
            checked=False)
    for count in sizes:
        row("save / its floor", count, "Save", "FloorSave", 1.3, True)
    # The click's own cost (a 10-entry vault) plus 1.2 x the store's save, on the wall clock.
    base = median("WindowSave", CLICK_BASE_SIZE)[1]
    for count in sizes:
        click, save = median("WindowSave", count)[1], median("StoreSave", count)[1]
        allowed = base + 1.2 * save
        met = click <= allowed
        all_met = all_met and met
        print("%-36s %8d  %7.2f ms <= %7.2f ms (10-entry click %.2f + 1.2 x save %.2f): %s" %
              ("window Save click", count, click * 1e3, allowed * 1e3, base * 1e3, save * 1e3,
               "met" if met else "not met"))
    # Beside the peer for a sense of scale; no goal of the vault's.
    for count in sizes:
        row("Python open / C++ open", count, "PyOpen", "Open", 20, False, checked=False)
    for count in sizes:
        row("Python save / C++ save", count, "PySave", "Save", 20, False, checked=False)

    first_base = median("FirstLetter", FINDER_SIZES[0])[1]
    for count, within in ((FINDER_SIZES[1], 16e-3), (FINDER_SIZES[2], 50e-3)):
        first = median("FirstLetter", count)[1]
        met = first - first_base <= within
        all_met = all_met and met
        print("%-36s %8d  %7.2f ms - %5.2f ms at %d <= %g ms: %s" %
              ("site field, first letter", count, first * 1e3, first_base * 1e3,
               FINDER_SIZES[0], within * 1e3, "met" if met else "not met"))
    for count in FINDER_SIZES:
        further = median("NextLetter", count)[1]
        met = further <= 1 / 60
        all_met = all_met and met
        print("%-36s %8d  %7.2f ms <= 16.7 ms (one frame): %s" %
              ("site field, a further letter", count, further * 1e3, "met" if met else "not met"))

    growth, file_bytes = memory
    print()
    print("Opening %d entries (a %.1f MB file) adds to the peak resident memory:" %
          (max(sizes), file_bytes / 1e6))
    for mode, label in (("store", "the store alone"), ("window", "the window"),
                        ("python", "Python")):
        ratio = growth[mode] / file_bytes
        line = "  %-16s %6.1f MB = %4.2f x the file" % (label, growth[mode] / 1e6, ratio)
        if mode == "window":
            met = ratio <= 1.5
            all_met = all_met and met
            line += "   goal <= 1.5 x: %s" % ("met" if met else "not met")
        print(line)
    print("All goals met." if all_met else "Some goals are not met.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
