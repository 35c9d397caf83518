#!/usr/bin/env bash
# Builds one program, starts the local HTTPS asset host, runs the program under Xvfb on a
# fixed-size screen, plays a short scripted session on it and saves its window as
# docs/PROGRAM.png: tools/screenshot.sh morvishgen
#
# A program is added with two things below: its window title (program_title) and a function
# act_PROGRAM that drives it once the window is up.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

program=${1:-}
case "$program" in
    morvishgen) ;;
    # The vault first asks for its files through dialogs: a script of its own answers them.
    brindlock) exec tools/screenshot-brindlock.sh ;;
    *)
        echo "usage: tools/screenshot.sh brindlock|morvishgen" >&2
        exit 2
        ;;
esac

program_title() {
    case "$1" in
        morvishgen) echo "Morvish's Password Generator" ;;
    esac
}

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

# Presses "Generate Password" once.
act_morvishgen() {
    local window=$1 position
    position=$(find_button "$window" "#4158D0" 12) || {
        echo "screenshot: no 'Generate Password' button found" >&2
        return 1
    }
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $position click 1
    # Move away so the button is shown without its hover colour.
    xdotool mousemove --window "$window" 5 5
}

# Runs inside Xvfb: starts the program, waits for its window, acts, saves the window.
session() {
    local binary=$1 title=$2 window pid
    # The generator writes its click sound into the working directory.
    cd "$root/build/screenshot"
    "$binary" >"$root/build/screenshot/$program.log" 2>&1 &
    pid=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "^${title}\$" | head -n 1)
    sleep 1
    "act_$program" "$window"
    sleep 1
    import -window "$window" "$output"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "saved $output"
}

if [ "${SCREENSHOT_SESSION:-}" = 1 ]; then
    session "$2" "$3"
    exit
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
    "$root/tools/screenshot.sh" "$program" \
    "$root/build/default/bin/$program" "$(program_title "$program")"
