#!/usr/bin/env bash
# Builds the libFuzzer targets (the "fuzz" preset: clang, AddressSanitizer + UBSan) and runs
# each for the given number of seconds (default 10), starting from its seed corpus in
# tests/fuzz/corpus/<target>/. Fails on the first crash, sanitizer report or broken property;
# the input that did it is kept in build/fuzz/findings/. New inputs found along the way go to
# build/fuzz/corpus/<target>/ (never into the source tree).
#
#   tools/fuzz.sh [seconds] [target...]     targets: key_file token password_file safe_input
#                                            parse_length (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-10}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(key_file token password_file safe_input parse_length)
fi

cmake --preset fuzz
cmake --build --preset fuzz

build=build/fuzz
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
