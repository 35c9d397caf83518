#!/usr/bin/env bash
# Runs a Windows program of the build under wine: the Windows libraries, Qt's plugins and the
# compiler's run-time DLLs on its path, wine's own chatter off, one wine prefix per machine.
# The build's tests run through it (CMAKE_CROSSCOMPILING_EMULATOR); `wine-run.sh --init`
# makes the prefix once, before tests run side by side.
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
    wine wineboot --init > /dev/null 2>&1
    wineserver --wait
    exit 0
fi
exec wine "$@"
