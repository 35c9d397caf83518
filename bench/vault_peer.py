#!/usr/bin/env python3
"""Open and save a 10,000-entry password file in C++ and in Python's `cryptography`, in one
run, and print the times and ratios.

    vault_peer.py BENCH_BINARY [--dir DIR] [--repetitions N]

BENCH_BINARY is the vault_file_bench program. Both sides work on a file in DIR (default: a new
folder in the system's temporary folder, removed afterwards) with the same entries. Each figure
is the fastest of N repetitions: on a shared machine other work only ever adds time. CPU time
is the main figure (it ignores time spent waiting for a core); wall time is shown beside it.

Goals: at least 10 times faster than Python for opening and for saving, and within 1.5 times
the bare OpenSSL loop (HMAC-SHA256 + AES-128-CBC over the same tokens).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from cryptography.fernet import Fernet

ENTRY_COUNT = 10000


def make_entries():
    """The entries of vault_file_bench.cpp: site i and a 20-character password."""
    return {
        "site-%05d.example.com" % i: "".join(
            chr(0x21 + (i * 7919 + j * 104729) % 94) for j in range(20))
        for i in range(ENTRY_COUNT)
    }


def timed(work, repetitions):
    """(fastest CPU seconds, fastest wall seconds) of `work` over the repetitions."""
    cpu, wall = [], []
    for _ in range(repetitions):
        c0, w0 = time.process_time(), time.perf_counter()
        work()
        cpu.append(time.process_time() - c0)
        wall.append(time.perf_counter() - w0)
    return min(cpu), min(wall)


def python_figures(folder, repetitions):
    key = Fernet.generate_key()
    fernet = Fernet(key)
    entries = make_entries()
    path = os.path.join(folder, "python-peer.json")

    def save():
        tokens = {site: fernet.encrypt(password.encode("utf-8")).decode("ascii")
                  for site, password in entries.items()}
        text = json.dumps(tokens, indent=4).encode("ascii")
        handle, temporary = tempfile.mkstemp(dir=folder)
        try:
            os.write(handle, text)
            os.fsync(handle)
        finally:
            os.close(handle)
        os.replace(temporary, path)

    def open_file():
        with open(path, "rb") as f:
            tokens = json.loads(f.read())
        opened = {site: fernet.decrypt(token.encode("ascii")).decode("utf-8")
                  for site, token in tokens.items()}
        assert len(opened) == ENTRY_COUNT

    save()
    figures = {"open": timed(open_file, repetitions), "save": timed(save, repetitions)}
    os.remove(path)
    return figures


def cpp_figures(binary, folder, repetitions):
    result = subprocess.run(
        [binary, "--benchmark_format=json", "--benchmark_repetitions=%d" % repetitions,
         "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true"],
        env=dict(os.environ, VAULT_BENCH_DIR=folder), check=True, capture_output=True, text=True)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    figures = {}
    for bench in json.loads(result.stdout)["benchmarks"]:
        if bench.get("aggregate_name") == "min":
            unit = scale[bench["time_unit"]]
            figures[bench["run_name"]] = (bench["cpu_time"] * unit, bench["real_time"] * unit)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--dir")
    parser.add_argument("--repetitions", type=int, default=10)
    args = parser.parse_args()

    folder = args.dir or tempfile.mkdtemp(prefix="vault-bench-")
    try:
        cpp = cpp_figures(args.binary, folder, args.repetitions)
        python = python_figures(folder, args.repetitions)
    finally:
        if not args.dir:
            shutil.rmtree(folder, ignore_errors=True)

    rows = [
        ("open (read, parse, decrypt all)", cpp["BM_OpenPasswordFile"], python["open"]),
        ("save (encrypt all, format, atomic write)", cpp["BM_SavePasswordFile"], python["save"]),
        ("save without the write", cpp["BM_SaveWithoutWriting"], None),
        ("floor for open (HMAC check + AES-CBC)", cpp["BM_EvpFloorOpen"], None),
        ("floor for save (AES-CBC + HMAC)", cpp["BM_EvpFloorSave"], None),
    ]
    print("10,000 entries in %s, fastest of %d; milliseconds as CPU / wall" %
          (args.dir or "a temporary folder", args.repetitions))
    for name, ours, peer in rows:
        line = "  %-42s C++ %7.2f / %7.2f" % (name, ours[0] * 1e3, ours[1] * 1e3)
        if peer:
            line += "   Python %8.2f / %8.2f" % (peer[0] * 1e3, peer[1] * 1e3)
        print(line)

    def ratio(a, b):
        return "%.2f (wall %.2f)" % (a[0] / b[0], a[1] / b[1])

    checks = [
        ("Python / C++, open  (goal >= 10)", python["open"], cpp["BM_OpenPasswordFile"],
         lambda r: r >= 10),
        ("Python / C++, save  (goal >= 10)", python["save"], cpp["BM_SavePasswordFile"],
         lambda r: r >= 10),
        ("C++ / floor, open   (goal <= 1.5)", cpp["BM_OpenPasswordFile"], cpp["BM_EvpFloorOpen"],
         lambda r: r <= 1.5),
        ("C++ / floor, save   (goal <= 1.5)", cpp["BM_SavePasswordFile"], cpp["BM_EvpFloorSave"],
         lambda r: r <= 1.5),
        ("C++ / floor, save without the write", cpp["BM_SaveWithoutWriting"],
         cpp["BM_EvpFloorSave"], lambda r: r <= 1.5),
    ]
    print("Ratios (CPU time):")
    for name, a, b, goal in checks:
        print("  %-38s %s  %s" % (name, ratio(a, b), "met" if goal(a[0] / b[0]) else "NOT met"))


if __name__ == "__main__":
    sys.exit(main())
