#!/usr/bin/env bash
# Installs the dependencies, runs every fuzz target briefly, then builds and runs every test
# twice: in the optimised build (with the benchmarks, and the Debian package built and
# checked) and under AddressSanitizer + UndefinedBehaviorSanitizer (the test summary comes
# last). With preset names as arguments, only those presets are built and tested (no fuzzing).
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
    if [ "$preset" = default ]; then
        # The benchmarks are optional in a plain build; here they must build.
        cmake --preset "$preset" -DMORVISH_BUILD_BENCH=ON
        cmake --build --preset "$preset"
        echo "=== Debian package ==="
        tools/check-package.sh "build/$preset"
    else
        cmake --preset "$preset"
        cmake --build --preset "$preset"
    fi
    ctest --preset "$preset"
done
