#!/usr/bin/env bash
# Installs the dependencies, runs every fuzz target briefly, then builds and runs every test
# twice: in the optimised build and under AddressSanitizer + UndefinedBehaviorSanitizer (the
# test summary comes last). With preset names as arguments, only those presets are built and
# tested (no fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

presets=("default" "asan")
if [ $# -gt 0 ]; then
    presets=("$@")
else
    echo "=== fuzz ==="
    tools/fuzz.sh
fi

for preset in "${presets[@]}"; do
    echo "=== ${preset} build ==="
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
