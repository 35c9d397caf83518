#!/usr/bin/env bash
# Runs a Windows program of the build under wine: the Windows libraries, Qt's plugins and the
# compiler's run-time DLLs on its path, wine's own chatter off, one wine prefix per machine.
# The build's tests run through it (CMAKE_CROSSCOMPILING_EMULATOR); `wine-run.sh --init`
# makes the prefix once, before tests run side by side (on a display, it also keeps one wine
# server and its helpers for the run, until `wine-run.sh --end`; `--init KEEPER`, with the
# build's wine_desktop_keeper.exe, keeps the desktop's process too).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
revision="$(tr -d '[:space:]' < "$here/deps-revision")"
cache_root="${MORVISH_WINDOWS_DEPS_CACHE:-$HOME/.cache/morvishware}"
deps="$cache_root/windows-deps-r${revision}"

export WINEPREFIX="${WINEPREFIX:-$cache_root/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installs; a crashing test ends at once instead of waiting in wine's debugger.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"
runtime_dirs=("$deps/bin" /usr/x86_64-w64-mingw32/lib)
for dir in /usr/lib/gcc/x86_64-w64-mingw32/*-posix; do
    runtime_dirs+=("$dir")
done
winepath=""
for dir in "${runtime_dirs[@]}"; do
    winepath+="${winepath:+;}Z:${dir//\//\\}"
done
export WINEPATH="$winepath"
export QT_PLUGIN_PATH="Z:${deps//\//\\}\\plugins"

if [ "${1:-}" = "--init" ]; then
    mkdir -p "$WINEPREFIX"
    if [ -n "${DISPLAY:-}" ]; then
        # On a display: one wineserver for the whole run, and wine's helper processes
        # (services, winedevice, plugplay, rpcss, the desktop's explorer) started here, with
        # their output on /dev/null. Otherwise the first wine process that needs them starts
        # them with its own stdout and stderr, and whoever reads those (ctest) waits for the
        # helpers to end after the test has. `--end` stops them all.
        wineserver -p > /dev/null 2>&1 < /dev/null
        wine wineboot --init > /dev/null 2>&1 < /dev/null
        # The desktop's process ends a moment after the last process on the desktop (right
        # after wineboot, between bursts of tests); the next test would start it anew with its
        # own output. The keeper stays on the desktop until `--end`, and starts the desktop's
        # process itself, with output on /dev/null, if it has already gone.
        if [ -n "${2:-}" ]; then
            ready="$(mktemp -u "${TMPDIR:-/tmp}/wine-desktop-kept.XXXXXX")"
            wine "$2" "$ready" > /dev/null 2>&1 < /dev/null &
            for _ in $(seq 600); do
                [ -e "$ready" ] && break
                kill -0 $! 2> /dev/null || { echo "wine's desktop keeper did not start" >&2; exit 1; }
                sleep 0.1
            done
            [ -e "$ready" ] || { echo "wine's desktop keeper is not ready after 60 s" >&2; exit 1; }
            rm -f "$ready"
        fi
    else
        wine wineboot --init > /dev/null 2>&1 < /dev/null
        wineserver --wait
    fi
    exit 0
fi
if [ "${1:-}" = "--end" ]; then
    wineserver -k > /dev/null 2>&1 || true
    exit 0
fi
exec wine "$@"
