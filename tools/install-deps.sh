#!/usr/bin/env bash
# Installs everything the programs, the tests and the benchmarks need, from Debian's packages
# (desktop-file-utils and appstream validate the menu entries and the metainfo; dpkg-dev and
# file let cpack find the Debian package's dependencies; pkexec, polkitd and dbus-daemon run the
# vault's elevated start for real; mingw-w64, ninja-build and wine build
# and run the Windows build, whose libraries tools/windows/build-deps.sh makes from Debian's
# source packages).
set -euo pipefail

packages=(
    build-essential cmake clang-format clang-14 libclang-rt-14-dev
    qt6-base-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libsdl2-mixer-dev libicu-dev
    libgtest-dev libbenchmark-dev
    python3 python3-cryptography openssl
    xvfb xauth
    xdotool imagemagick
    desktop-file-utils appstream dpkg-dev file
    strace
    pkexec polkitd dbus-daemon
    mingw-w64 ninja-build wine wine64
)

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
