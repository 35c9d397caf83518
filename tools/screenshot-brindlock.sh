#!/usr/bin/env bash
# Makes docs/brindlock.png from the real program: builds Brindlock against a local asset host
# of its own, starts it on a virtual X display (Xvfb), answers the opening dialogs as a
# first-time user would (new key file and new password file in a temporary folder), types a
# site and a password, and takes a picture of the window.
#   tools/screenshot-brindlock.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
output=$(realpath -m "${1:-docs/brindlock.png}")

if [ "${BRINDLOCK_SCREENSHOT_DISPLAY:-}" != 1 ]; then
    # Without administrator rights Brindlock hands over to an elevated instance (pkexec),
    # which cannot ask for a password on the virtual display.
    if [ "$(id -u)" -ne 0 ]; then
        echo "run this as root: tools/screenshot-brindlock.sh [output.png]" >&2
        exit 1
    fi
    tools/install-deps.sh

    # An asset host on a free port of its own, so a host already on 8443 (with another CA)
    # does not matter.
    state="$root/build/screenshot/asset-host"
    mkdir -p "$state"
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    tools/asset-host.py --port "$port" --state-dir "$state" >"$state/host.log" 2>&1 &
    host_pid=$!
    trap 'kill "$host_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 1 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done

    # A build of its own, so the default build keeps its settings.
    cmake -S . -B build/screenshot -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMORVISH_BUILD_TESTS=OFF -DMORVISH_BUILD_BENCH=OFF \
        -DASSET_BASE_URL="https://127.0.0.1:$port" -DASSET_CA_FILE="$state/ca.pem" >/dev/null
    cmake --build build/screenshot --target brindlock -j2

    mkdir -p "$(dirname "$output")"
    BRINDLOCK_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$output"
    echo "Wrote $output"
    exit 0
fi

# From here on: inside the virtual display, which has no window manager.
work=$(mktemp -d)
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The id of the visible window titled exactly $1, waiting up to 30 s for it.
window() {
    timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

# Gives the keyboard to the window titled $1, then presses the keys that follow.
keys_to() {
    local id
    id=$(window "$1")
    xdotool windowfocus --sync "$id"
    sleep 0.3
    shift
    xdotool key --delay 50 "$@"
}

# Types $2 into the window titled $1 and presses Enter.
type_into() {
    local id
    id=$(window "$1")
    xdotool windowfocus --sync "$id"
    sleep 0.3
    xdotool type --delay 30 "$2"
    sleep 0.3
    xdotool key Return
}

"$root/build/screenshot/bin/brindlock" >"$work/output.log" 2>&1 &
program_pid=$!

keys_to "Select Key File" alt+n
type_into "Create New Key File" "$work/brindlock.key"
keys_to "Select Password File" alt+n
type_into "Create New Password File" "$work/brindlock.json"

main=$(window "Brindlock")
xdotool windowfocus --sync "$main"
sleep 0.5
xdotool type --delay 30 "mail.example.com"
xdotool key Tab
xdotool type --delay 30 "correct horse battery"
sleep 0.5

[ -s "$work/brindlock.key" ] || { echo "the key file was not created" >&2; exit 1; }
[ "$(cat "$work/brindlock.json")" = "{}" ] || { echo "the password file was not created" >&2; exit 1; }

eval "$(xdotool getwindowgeometry --shell "$main")"
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$output"
