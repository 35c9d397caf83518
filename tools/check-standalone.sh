#!/usr/bin/env bash
# Fails when a file of the repository reads a path outside it: a folder beside the clone
# (../shared/...), a root-relative climb out of the source or build folder, or an absolute
# path of one machine. A clone with nothing beside it must build and pass its tests.
set -euo pipefail
cd "$(dirname "$0")/.."

pattern='(\.\./)+shared/|/work/|(SOURCE_DIR|BINARY_DIR|sourceDir|binaryDir)[})]?.{0,8}/\.\.([/"]|$)'

self=tools/check-standalone.sh
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list_files() { git ls-files -z --cached --others --exclude-standard; }
else
    list_files() { find . -path ./build -prune -o -type f -printf '%P\0'; }
fi

count=$(list_files | tr -cd '\0' | wc -c)
found=$(list_files | grep -zvxF "$self" | xargs -0 grep -sInE "$pattern" -- || true)
if [ -n "$found" ]; then
    echo "$found"
    echo "the lines above name paths outside the repository" >&2
    exit 1
fi
echo "no file names a path outside the repository ($count files checked)"
