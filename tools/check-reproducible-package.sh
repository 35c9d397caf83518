#!/usr/bin/env bash
# Builds the Debian package twice, from two copies of this tree in folders of different names
# and depths, and checks that both are the same bytes, and so is every file in them, with its
# mode, and the control data (which tell what differs when the .deb files do). A path of the build folder in a program (or a build id made over one) shows here.
#
#   tools/check-reproducible-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The packages' times are the last commit's, as Debian's builds take them.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
jobs=${MORVISH_JOBS:-4}

build_copy() {
    local tree=$1
    mkdir -p "$tree"
    git ls-files -z --cached --others --exclude-standard |
        xargs -0 cp --parents --no-dereference -t "$tree"
    (
        cd "$tree"
        cmake --preset package >build.log 2>&1 &&
            cmake --build build/package -j"$jobs" >>build.log 2>&1 &&
            cd build/package && cpack -G DEB -B "$tree/out" >>"$tree/build.log" 2>&1
    ) || {
        tail -40 "$tree/build.log" >&2
        echo "the package did not build in $tree" >&2
        exit 1
    }
    local debs=("$tree"/out/*.deb)
    mkdir "$tree/unpacked" "$tree/control"
    dpkg-deb -x "${debs[0]}" "$tree/unpacked"
    dpkg-deb -e "${debs[0]}" "$tree/control"
    # What differs between the copies only by where they were: their names.
    (cd "$tree/unpacked" && find . -printf '%M %s %p\n' | sort) >"$tree/listing"
}

first="$work/a/src"
second="$work/second-folder/with a longer/name"
build_copy "$first"
build_copy "$second"

fail=0
diff -u "$first/listing" "$second/listing" || { echo "the two packages list other files" >&2; fail=1; }
diff -r "$first/control" "$second/control" || { echo "the control data differ" >&2; fail=1; }
while IFS= read -r -d '' file; do
    other="$second/unpacked/${file#"$first/unpacked/"}"
    if [ -f "$file" ] && ! cmp -s "$file" "$other"; then
        echo "differs: ${file#"$first/unpacked/"}" >&2
        fail=1
    fi
done < <(find "$first/unpacked" -type f -print0)
cmp -s "$first"/out/*.deb "$second"/out/*.deb || { echo "the two .deb files differ" >&2; fail=1; }
[ "$fail" -eq 0 ] || { echo "the package is not reproducible" >&2; exit 1; }
echo "the package is reproducible: the same bytes from two folders"
