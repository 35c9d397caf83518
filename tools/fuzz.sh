#!/usr/bin/env bash
# Builds the libFuzzer targets (the "fuzz" preset: clang, AddressSanitizer + UBSan) and runs
# each for the given number of seconds (default 10), starting from its seed corpus in
# tests/fuzz/corpus/<target>/. Fails on the first crash, sanitizer report or broken property;
# the input that did it is kept in build/fuzz/findings/. New inputs found along the way go to
# build/fuzz/corpus/<target>/ (never into the source tree).
#
#   tools/fuzz.sh [seconds] [target...]     (default: every target)
#
# The targets are listed once, in tests/fuzz/CMakeLists.txt; configuring writes the list to
# build/fuzz/fuzz_targets.txt, which this script reads.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-10}"
shift || true
targets=("$@")

cmake --preset fuzz
build=build/fuzz
mapfile -t known <"$build/fuzz_targets.txt"
if [ ${#targets[@]} -eq 0 ]; then
    targets=("${known[@]}")
fi
for target in "${targets[@]}"; do
    if ! printf '%s\n' "${known[@]}" | grep -qxF -- "$target"; then
        echo "unknown fuzz target: $target (known: ${known[*]})" >&2
        exit 2
    fi
done

cmake --build --preset fuzz

mkdir -p "$build/findings"
for target in "${targets[@]}"; do
    echo "=== fuzz_${target}: ${seconds} s ==="
    mkdir -p "$build/corpus/$target"
    log="$build/findings/$target.log"
    if ! "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
        "$build/corpus/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz_${target} FAILED; the input is in $build/findings/ (log: $log)" >&2
        exit 1
    fi
    grep -E "^stat::number_of_executed_units|^Done" "$log" || true
done
echo "=== fuzzing passed ==="
