#!/usr/bin/env bash
# Installs the dependencies, checks the C++ formatting (a drift fails here, within a minute),
# runs every fuzz target briefly, then builds and runs every test three times: in the optimised
# build (with the benchmarks, and the Debian package built and checked), under
# AddressSanitizer + UndefinedBehaviorSanitizer, and cross-built for Windows under wine (its
# libraries built once per machine into a cache; the test summary comes last).
# With preset names as arguments, only those presets are built and tested (no fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

# Each stage's heading says how long the command has run so far.
stage() {
    printf '=== %s (at %dm%02ds) ===\n' "$1" $((SECONDS / 60)) $((SECONDS % 60))
}

stage "formatting"
tools/check-format.sh

# Every build goes through ccache: the package's build reuses the default build's objects, and
# a later run on the same machine most of both. Paths are hashed relative to this folder, so a
# clone elsewhere hits the same entries.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

# The Linux builds carry line tables only (-g1): enough for sanitizer reports and backtraces,
# and each compile takes about a quarter less than with full debug information.
line_tables_optimised=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
line_tables_debug=(-DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1")

presets=("default" "asan" "windows")
if [ $# -gt 0 ]; then
    presets=("$@")
fi

# The Windows libraries take longest and need nothing from the other stages: they build beside
# them, at a lower priority, so that they mostly fill the time the tests leave the processors
# idle. A cache from an earlier run makes this a no-op.
deps_pid=""
deps_log=build/windows-deps.log
if [[ " ${presets[*]} " == *" windows "* ]]; then
    mkdir -p build
    # In a session of its own, so that a failing stage stops all of it (a stopped build goes on
    # from its last finished library next time). A new session is a scheduling group of its own
    # where the kernel groups sessions (autogroup), and a group shares the processors equally
    # with the others whatever its processes' nice values: the group itself is niced as well.
    setsid bash -c '{ echo 10 > /proc/self/autogroup; } 2> /dev/null || true
        exec nice -n 10 tools/windows/build-deps.sh' > "$deps_log" 2>&1 &
    deps_pid=$!
    trap 'kill -- -"$deps_pid" 2> /dev/null || true' EXIT
fi

if [ $# -eq 0 ]; then
    stage "fuzz"
    tools/fuzz.sh
fi

for preset in "${presets[@]}"; do
    stage "${preset} build"
    if [ "$preset" = default ]; then
        # The benchmarks are optional in a plain build; here they must build.
        cmake --preset "$preset" -DMORVISH_BUILD_BENCH=ON -DMORVISH_BUILD_TESTS=ON \
            "${line_tables_optimised[@]}"
        cmake --build --preset "$preset"
        # The package's own build: the programs only, under /usr, trusting the CA that the
        # installed asset host makes (most objects come from ccache, shared with the build above).
        stage "Debian package"
        cmake --preset package "${line_tables_optimised[@]}"
        cmake --build --preset package
        tools/check-package.sh build/package
    elif [ "$preset" = windows ]; then
        if ! wait "$deps_pid"; then
            cat "$deps_log"
            echo "building the Windows libraries failed" >&2
            exit 1
        fi
        grep '^=== Windows libraries' "$deps_log" || true
        cmake --preset "$preset" -DMORVISH_BUILD_TESTS=ON
        cmake --build --preset "$preset"
        # One display, wine server and prefix for the stage; each test once, those that failed
        # get one more run, and the log names them.
        xvfb-run --auto-servernum tools/windows/test-stage.sh
        continue
    else
        cmake --preset "$preset" -DMORVISH_BUILD_TESTS=ON "${line_tables_debug[@]}"
        cmake --build --preset "$preset"
    fi
    ctest --preset "$preset"
done
