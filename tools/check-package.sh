#!/usr/bin/env bash
# Builds the Debian package from a built tree (default: build/default) with cpack, unpacks it
# into a throwaway root and checks its file list and its dependencies, then asks apt whether it
# would install here.
#
#   tools/check-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/default}")

out="$build/package"
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out" >"$build/cpack.log" 2>&1) || {
    cat "$build/cpack.log" >&2
    echo "cpack failed" >&2
    exit 1
}
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one .deb in $out, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $deb"

fail=0
problem() {
    echo "  PROBLEM: $*" >&2
    fail=1
}

# Its dependencies: the Debian 12 runtime packages of every library the programs link (found
# by dpkg-shlibdeps), and what they start or load at run time.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | sed -e 's/(.*)//' -e 's/[[:space:]]//g')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libssl3 libcurl4 \
    libsdl2-2.0-0 libsdl2-mixer-2.0-0 pkexec python3 openssl; do
    grep -qxF "$package" <<<"$names" || problem "Depends does not name $package"
done
duplicates=$(sort <<<"$names" | uniq -d)
[ -z "$duplicates" ] || problem "Depends names twice: $duplicates"
for field in Maintainer Section Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || problem "no $field"
done

# Its files, unpacked into a throwaway root.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
expected=(
    usr/bin/brindlock usr/bin/morvishgen usr/bin/morvishware-asset-host
    usr/share/morvishware/assets/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png
    usr/share/morvishware/assets/Pernwick/Morvishware-Logo/main/button_click.mp3
    usr/share/morvishware/asset-host/asset-host.py
    usr/share/polkit-1/actions/org.morvishware.brindlock.run.policy
)
for app in org.morvishware.Brindlock org.morvishware.Morvishgen; do
    expected+=(usr/share/applications/$app.desktop usr/share/metainfo/$app.metainfo.xml
        usr/share/icons/hicolor/scalable/apps/$app.svg)
    for size in 16 24 32 48 64 128 256; do
        expected+=(usr/share/icons/hicolor/${size}x${size}/apps/$app.png)
    done
done
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || problem "missing $file"
done
# The vault's polkit action names the program where the package puts it.
grep -qF '<annotate key="org.freedesktop.policykit.exec.path">/usr/bin/brindlock</annotate>' \
    "$root/usr/share/polkit-1/actions/org.morvishware.brindlock.run.policy" ||
    problem "the polkit action does not name /usr/bin/brindlock"
for program in brindlock morvishgen morvishware-asset-host; do
    [ -x "$root/usr/bin/$program" ] || problem "usr/bin/$program is not executable"
done
# A path of this source tree in the package works on this machine only: most likely
# ASSET_CA_FILE still names the development host's CA (tools/run.sh sets it).
if leaks=$(grep -rlF -- "$PWD" "$root"); then
    echo "  WARNING: these files name $PWD, which other machines lack; check ASSET_CA_FILE:" >&2
    echo "$leaks" | sed "s|^$root/|    |" >&2
fi
echo "files: $(find "$root" -type f | wc -l)"
desktop-file-validate "$root"/usr/share/applications/*.desktop | grep -E "error:|warning:" &&
    problem "desktop-file-validate complains"
appstreamcli validate --no-net --strict "$root"/usr/share/metainfo/*.xml >/dev/null ||
    problem "appstreamcli validate complains"

# apt resolves every dependency: the package would install with `apt install ./...deb`.
apt-get install --simulate --no-install-recommends "$deb" >"$build/apt-simulate.log" 2>&1 ||
    { cat "$build/apt-simulate.log" >&2; problem "apt cannot install it"; }

if [ "$fail" -ne 0 ]; then
    echo "the Debian package has problems (see above)" >&2
    exit 1
fi
echo "the Debian package is sound"
