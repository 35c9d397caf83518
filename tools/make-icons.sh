#!/usr/bin/env bash
# Renders the menu icons from the project's logo drawing (tools/make-logo.py) at each hicolor
# size, and once as SVG, into packaging/icons/. Each size is drawn at that size rather than
# scaled down from the 256-pixel PNG, so the small ones stay sharp. The output is the same on
# every run; commit it.
set -euo pipefail
cd "$(dirname "$0")/.."

for size in 16 24 32 48 64 128 256; do
    tools/make-logo.py --size "$size" "packaging/icons/${size}x${size}/morvishware.png"
done
tools/make-logo.py --svg packaging/icons/scalable/morvishware.svg
