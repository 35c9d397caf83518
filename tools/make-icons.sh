#!/usr/bin/env bash
# Renders the menu icons from the project's logo drawing (tools/make-logo.py) at each hicolor
# size, and once as SVG, into packaging/icons/: the vault's with the logo's padlock, the
# generator's with a die in its place. Each size is drawn at that size rather than scaled down
# from the 256-pixel PNG, so the small ones stay sharp. The output is the same on every run;
# commit it.
set -euo pipefail
cd "$(dirname "$0")/.."

for program in brindlock morvishgen; do
    symbol=()
    [ "$program" = morvishgen ] && symbol=(--die)
    for size in 16 24 32 48 64 128 256; do
        tools/make-logo.py "${symbol[@]}" --size "$size" "packaging/icons/${size}x${size}/$program.png"
    done
    tools/make-logo.py "${symbol[@]}" --svg "packaging/icons/scalable/$program.svg"
done
