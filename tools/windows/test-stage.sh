#!/usr/bin/env bash
# The Windows build's tests under wine, as one stage on one display (run it under xvfb-run):
# one wine server and its helper processes (the desktop's too) for the whole stage, each test
# once, then one more run of those that failed, named in the log.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -n "${DISPLAY:-}" ] || { echo "needs a display (DISPLAY); run it under xvfb-run" >&2; exit 1; }

tools/windows/wine-run.sh --init build/windows/bin/wine_desktop_keeper.exe
trap 'tools/windows/wine-run.sh --end' EXIT
if ctest --preset windows "$@"; then
    echo "=== Windows tests that needed their retry: none"
    exit 0
fi
echo "=== Windows tests that needed their retry:"
sed 's/^[0-9]*:/  /' build/windows/Testing/Temporary/LastTestsFailed.log || true
ctest --preset windows --rerun-failed "$@"
