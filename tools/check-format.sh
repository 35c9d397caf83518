#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as .clang-format says (clang-format 14, the
# version the style was written for). Prints the files that drift and exits 1; nothing is
# changed. To mend them: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format-14
command -v "$format" > /dev/null || format=clang-format
if ! command -v "$format" > /dev/null; then
    echo "clang-format is missing (tools/install-deps.sh installs it)" >&2
    exit 1
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
# One run over all files; each line of a drift starts with its file's name.
report=$("$format" --dry-run --Werror "${files[@]}" 2>&1) && status=0 || status=$?
if [ "$status" -ne 0 ]; then
    drifted=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/  \1/p' \
        <<< "$report" | uniq)
    if [ -n "$drifted" ]; then
        echo "not formatted as .clang-format says (clang-format -i FILE... mends them):" >&2
        echo "$drifted" >&2
    else
        # Not a drift: an unreadable file or style, said as clang-format said it.
        echo "$report" >&2
    fi
    exit 1
fi
echo "formatting: ${#files[@]} C++ files clean"
