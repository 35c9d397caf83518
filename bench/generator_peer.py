#!/usr/bin/env python3
"""Compares the generator's draw with Python's secrets.choice in one run and prints ratios.

Usage: generator_peer.py PATH/TO/generator_bench

Goals: the draw at least 20 times as fast as secrets.choice over the same 94-character pool,
and at most 3 times as slow as reading the bytes it needs from the system source.
"""
import json
import statistics
import string
import subprocess
import sys
import time
import secrets

CHARACTERS = 1_000_000
POOL = string.ascii_lowercase + string.ascii_uppercase + string.digits + string.punctuation
REPETITIONS = 5


def bench_medians(binary):
    out = subprocess.run(
        [binary, "--benchmark_format=json",
         f"--benchmark_repetitions={REPETITIONS}",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            assert b["time_unit"] == "ms", b["time_unit"]
            medians[b["run_name"]] = b["real_time"] / 1000.0
    return medians["BM_DrawPassword94"], medians["BM_SystemSourceOnly"]


def python_seconds():
    assert len(POOL) == 94
    times = []
    for _ in range(3):
        start = time.perf_counter()
        password = "".join(secrets.choice(POOL) for _ in range(CHARACTERS))
        times.append(time.perf_counter() - start)
        assert len(password) == CHARACTERS
    return statistics.median(times)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    draw, source = bench_medians(sys.argv[1])
    peer = python_seconds()
    print(f"one million characters from 94: draw {draw * 1e3:.2f} ms, "
          f"system source alone {source * 1e3:.2f} ms, "
          f"Python secrets.choice {peer * 1e3:.0f} ms")
    speedup = peer / draw
    overhead = draw / source
    print(f"draw vs secrets.choice: {speedup:.0f}x faster (goal >= 20x) "
          f"{'met' if speedup >= 20 else 'NOT met'}")
    print(f"draw vs system source alone: {overhead:.2f}x the time (goal <= 3x) "
          f"{'met' if overhead <= 3 else 'NOT met'}")


if __name__ == "__main__":
    main()
