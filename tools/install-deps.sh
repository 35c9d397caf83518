#!/usr/bin/env bash
# Installs, from Debian's packages, what building and running the programs needs
# (tools/install-deps.sh run), or that and everything the tests, the benchmarks and the
# package check need (tools/install-deps.sh, as the test command runs it): desktop-file-utils,
# appstream and lintian check the menu entries, the metainfo and the package; dpkg-dev and
# file let cpack find the package's dependencies; systemd brings systemd-socket-activate, which
# starts the installed asset host as its socket unit would; polkitd and dbus-daemon run the
# vault's elevated start for real, at-spi2-core and python3-dbus the screen readers' bus it
# joins; mingw-w64, ninja-build and wine build and run the Windows build, whose libraries
# tools/windows/build-deps.sh makes from Debian's source packages; wixl and msitools make its
# installer, osslsigncode signs it.
set -euo pipefail

# Building and running: the compiler, the libraries, Python with openssl for the local asset
# host, and pkexec, through which the vault asks for administrator rights.
packages=(
    build-essential cmake
    qt6-base-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsdl2-mixer-dev libicu-dev
    zlib1g-dev libdbus-1-dev
    python3 openssl
    pkexec qt6-wayland
)
case "${1:-all}" in
    run) ;;
    all)
        packages+=(
            clang-format clang-14 libclang-rt-14-dev ccache
            libgtest-dev libbenchmark-dev
            python3-cryptography
            xvfb xauth
            xdotool imagemagick x11-xserver-utils acl
            qt6-xdgdesktopportal-platformtheme weston xwayland
            fonts-liberation fonts-noto-core
            desktop-file-utils appstream dpkg-dev file lintian systemd
            strace
            polkitd dbus-daemon at-spi2-core python3-dbus
            mingw-w64 ninja-build wine wine64 wixl msitools osslsigncode
        )
        ;;
    *)
        echo "usage: tools/install-deps.sh [run|all]" >&2
        exit 2
        ;;
esac

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
