#!/usr/bin/env bash
# Builds the Debian package from a built tree of the `package` preset (default: build/package)
# with cpack, unpacks it into a throwaway root and checks its file list, its dependencies, its
# hardening and lintian's verdict, builds it twice more from copies of the tree in other
# folders and compares the bytes (tools/check-reproducible-package.sh), then installs it on
# this machine for real, shows that both programs get their logo from the installed asset
# host, and purges it again (tools/check-installed-package.sh).
#
#   tools/check-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/package}")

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
    libsdl2-2.0-0 libsdl2-mixer-2.0-0 pkexec qt6-wayland python3 openssl; do
    grep -qxF "$package" <<<"$names" || problem "Depends does not name $package"
done
# The version whose functions the code calls (CURLOPT_REDIR_PROTOCOLS_STR: 7.85.0).
grep -qF "libcurl4 (>= 7.85.0)" <<<"$depends" || problem "Depends does not ask for libcurl4 >= 7.85.0"
# Nothing the package's programs never use: they trust only the asset host's CA.
recommends=$(dpkg-deb -f "$deb" Recommends)
[ -z "$recommends" ] || problem "Recommends $recommends, which nothing uses"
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
    usr/share/doc/morvishware/copyright usr/share/doc/morvishware/changelog.gz
    usr/share/man/man1/brindlock.1.gz usr/share/man/man1/morvishgen.1.gz
    usr/share/man/man1/morvishware-asset-host.1.gz
    usr/lib/systemd/system/morvishware-asset-host.socket
    usr/lib/systemd/system/morvishware-asset-host.service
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
# A path of this source tree in the package works on this machine only.
if leaks=$(grep -rlF -- "$PWD" "$root"); then
    problem "these files name $PWD, which other machines lack: $(echo $leaks | sed "s|$root/||g")"
fi
# The programs trust the CA that the installed asset host makes at install (the compiler may
# store the path's last bytes as an instruction's operand, so its folder is what is sought).
for program in brindlock morvishgen; do
    grep -qF /var/lib/morvishware/asset-host/ "$root/usr/bin/$program" ||
        problem "$program does not trust the installed asset host's CA"
done
# The distribution's hardening: bound at start, read-only relocations, a position-independent
# executable, the stack protector and fortified libc calls.
for program in brindlock morvishgen; do
    elf="$root/usr/bin/$program"
    readelf -d "$elf" | grep -q 'FLAGS.*BIND_NOW' || problem "$program is not linked with -z now"
    readelf -lW "$elf" | grep -q GNU_RELRO || problem "$program has no RELRO segment"
    readelf -h "$elf" | grep -q 'DYN (' || problem "$program is not position-independent"
    # Read whole first: grep -q stopping early would fail the pipe.
    symbols=$(readelf --dyn-syms -W "$elf")
    grep -q __stack_chk_fail <<<"$symbols" || problem "$program has no stack protector"
done
# The generator happens to make no call that FORTIFY can check; the vault does.
symbols=$(readelf --dyn-syms -W "$root/usr/bin/brindlock")
grep -qE '__[a-z]+_chk@' <<<"$symbols" || problem "brindlock calls no fortified libc function"
echo "files: $(find "$root" -type f | wc -l)"
desktop-file-validate "$root"/usr/share/applications/*.desktop | grep -E "error:|warning:" &&
    problem "desktop-file-validate complains"
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.xml >/dev/null ||
    problem "appstreamcli validate --pedantic complains"

# Lintian, pedantic: any error or warning fails. The package carries no overrides; one added
# later goes to usr/share/lintian/overrides/morvishware with its reason beside it.
lintian --pedantic --display-info --fail-on error,warning "$deb" >"$build/lintian.log" 2>&1 ||
    problem "lintian complains: $(grep -E '^[EW]: ' "$build/lintian.log" || cat "$build/lintian.log")"
grep -E '^[EWIPX]: ' "$build/lintian.log" | sed 's/^/  lintian: /' || true

# apt resolves every dependency: the package would install with `apt install ./...deb`.
apt-get install --simulate --no-install-recommends "$deb" >"$build/apt-simulate.log" 2>&1 ||
    { cat "$build/apt-simulate.log" >&2; problem "apt cannot install it"; }

# Two more builds, from copies of the tree in other folders: the same bytes.
tools/check-reproducible-package.sh || problem "the package is not reproducible"

if [ "$fail" -ne 0 ]; then
    echo "the Debian package has problems (see above)" >&2
    exit 1
fi
tools/check-installed-package.sh "$deb"
echo "the Debian package is sound"
