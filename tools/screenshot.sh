#!/usr/bin/env bash
# Builds one program, starts the local HTTPS asset host, runs the program under Xvfb on a
# fixed-size screen, plays a short scripted session on it and saves its window as
# docs/PROGRAM.png: tools/screenshot.sh brindlock|morvishgen
#
# A program is added with a function act_PROGRAM that drives it from its start and sets
# `window` to its main window.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

program=${1:-}
case "$program" in
    brindlock | morvishgen) ;;
    *)
        echo "usage: tools/screenshot.sh brindlock|morvishgen" >&2
        exit 2
        ;;
esac

screen_size=1024x800
output="$root/docs/$program.png"

# The centre of the first button in the window's middle column whose fill is `colour`: the
# first run of at least `min_rows` rows of that colour, from the top. Prints "x y".
find_button() {
    local window=$1 colour=$2 min_rows=$3
    local shot width
    shot=$(mktemp --suffix=.png)
    import -window "$window" "$shot"
    width=$(identify -format '%w' "$shot")
    convert "$shot" -crop "1x+$((width / 2))+0" +repage txt:- |
        awk -v want="$colour" -v min="$min_rows" -v x="$((width / 2))" '
            NR == 1 { next }
            {
                split($1, at, /[,:]/); y = at[2]
                if (toupper($3) == toupper(want)) {
                    if (run == 0) start = y
                    run++
                } else {
                    if (run >= min) { print x, int((start + y - 1) / 2); found = 1; exit }
                    run = 0
                }
            }
            END { if (!found) exit 1 }'
    rm -f "$shot"
}

# The id of the visible window titled exactly $1, waiting up to 60 s for it.
wait_window() {
    timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

# Gives the keyboard to the window titled $1, then presses the keys that follow.
keys_to() {
    local id
    id=$(wait_window "$1")
    xdotool windowfocus --sync "$id"
    sleep 0.3
    shift
    xdotool key --delay 50 "$@"
}

# Types $2 into the window titled $1 and presses Enter.
type_into() {
    local id
    id=$(wait_window "$1")
    xdotool windowfocus --sync "$id"
    sleep 0.3
    xdotool type --delay 30 "$2"
    sleep 0.3
    xdotool key Return
}

# Answers the opening dialogs as a first-time user would (a new key file and a new password
# file in a folder of their own), then types a site and a password.
act_brindlock() {
    local files="$root/build/screenshot/brindlock-files"
    rm -rf "$files"
    mkdir -p "$files"
    keys_to "Select Key File" alt+n
    type_into "Create New Key File" "$files/brindlock.key"
    keys_to "Select Password File" alt+n
    type_into "Create New Password File" "$files/brindlock.json"
    window=$(wait_window "Brindlock")
    xdotool windowfocus --sync "$window"
    sleep 0.5
    xdotool type --delay 30 "mail.example.com"
    xdotool key Tab
    xdotool type --delay 30 "correct horse battery"
    [ -s "$files/brindlock.key" ] || {
        echo "screenshot: the key file was not created" >&2
        return 1
    }
    [ "$(cat "$files/brindlock.json")" = "{}" ] || {
        echo "screenshot: the password file was not created" >&2
        return 1
    }
}

# Presses "Generate Password" once.
act_morvishgen() {
    local position
    window=$(wait_window "Morvish's Password Generator")
    sleep 1
    position=$(find_button "$window" "#4158D0" 12) || {
        echo "screenshot: no 'Generate Password' button found" >&2
        return 1
    }
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $position click 1
    # Move away so the button is shown without its hover colour.
    xdotool mousemove --window "$window" 5 5
}

# Runs inside Xvfb: starts the program, drives it, saves its main window.
session() {
    local binary=$1 pid
    # The generator writes its click sound into the working directory.
    cd "$root/build/screenshot"
    "$binary" >"$root/build/screenshot/$program.log" 2>&1 &
    pid=$!
    window=""
    "act_$program"
    sleep 1
    import -window "$window" "$output"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "saved $output"
}

if [ "${SCREENSHOT_SESSION:-}" = 1 ]; then
    session "$2"
    exit
fi

# Without administrator rights Brindlock hands over to an elevated instance (pkexec), which
# cannot ask for a password on the virtual display.
if [ "$program" = brindlock ] && [ "$(id -u)" -ne 0 ]; then
    echo "run this as root: tools/screenshot.sh brindlock" >&2
    exit 1
fi

tools/install-deps.sh

state="$root/build/asset-host"
mkdir -p "$state" "$root/build/screenshot" "$root/docs"
source tools/asset-host-start.sh
start_asset_host "$state"

cmake --preset default -DASSET_CA_FILE="$state/ca.pem" >/dev/null
cmake --build --preset default --target "$program"

# There is no sound card under Xvfb.
SCREENSHOT_SESSION=1 SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${screen_size}x24 -dpi 96" \
    "$root/tools/screenshot.sh" "$program" "$root/build/default/bin/$program"
