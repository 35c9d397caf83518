#!/usr/bin/env bash
# Installs the Debian package on this machine as a user would (apt install ./...deb), checks
# what its installation made, shows that both programs get their logo (and the generator its
# click) from the installed asset host with nothing else done, and purges it again.
#
#   tools/check-installed-package.sh DEB
#
# Needs root (or sudo), Xvfb and systemd-socket-activate. Where systemd does not run as PID 1
# (containers, CI), the asset host's service is started the way systemd would start it: its
# ExecStart command, as a user of its own, on a socket handed over by systemd-socket-activate,
# with its certificate passed as credentials.
set -euo pipefail
# It installs system-wide and starts processes as other users: all of it as root.
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
deb=$(realpath "$1")
sudo=""
state=/var/lib/morvishware/asset-host
unit=/usr/lib/systemd/system/morvishware-asset-host.service
logo="GET /Pernwick/Morvishware-Logo/main/MorvishwareLogo.png HTTP/1.1\" 200"
click="GET /Pernwick/Morvishware-Logo/main/button_click.mp3 HTTP/1.1\" 200"

fail=0
problem() {
    echo "  PROBLEM: $*" >&2
    fail=1
}

# One package test on the machine at a time: it installs system-wide.
exec 9>/run/lock/morvishware-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' morvishware 2>/dev/null | grep -q "install ok installed"; then
    echo "morvishware is installed already; remove it before this test" >&2
    exit 1
fi

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -- -"$pid" 2>/dev/null || true
    done
    $sudo apt-get purge -y -o DPkg::Lock::Timeout=300 morvishware >"$work/purge.log" 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

echo "installing $deb"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; echo "apt install failed" >&2; exit 1; }

# What the installation made: the host's CA and certificate, keys for root only.
[ "$(stat -c %a "$state/ca.pem" 2>/dev/null)" = 644 ] || problem "no readable $state/ca.pem"
[ "$(stat -c %a "$state/server.key" 2>/dev/null)" = 600 ] || problem "no private $state/server.key"

# --help and --version as an ordinary user with no display: answered, before any elevation.
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin)
for program in brindlock morvishgen; do
    out=$("${as_nobody[@]}" "$program" --version 2>&1) && [ "$out" = "$program (Morvishware) 0.1" ] ||
        problem "$program --version gave: $out"
    "${as_nobody[@]}" "$program" --help >"$work/help" 2>&1 && grep -q "^Usage: $program " "$work/help" ||
        problem "$program --help gave: $(cat "$work/help")"
    status=0
    out=$("${as_nobody[@]}" "$program" 2>&1) || status=$?
    [ "$status" -eq 1 ] && [ "$(wc -l <<<"$out")" -eq 1 ] && grep -q "no display" <<<"$out" ||
        problem "$program without a display: status $status, said: $out"
done

# The service, as systemd would start it from its socket. Where systemd runs, the package has
# started its own socket on the port already: that one steps aside for the test's.
if [ -d /run/systemd/system ]; then
    systemctl stop morvishware-asset-host.socket morvishware-asset-host.service || true
fi
command=$(sed -n 's/^ExecStart=//p' "$unit")
[ -n "$command" ] || problem "no ExecStart in $unit"
credentials="$work/credentials"
mkdir -m 700 "$credentials"
chown nobody "$credentials"
for file in server.pem server.key; do
    install -m 400 -o nobody "$state/$file" "$credentials/$file"
done
# shellcheck disable=SC2086 # the unit's command line, split as systemd splits it
setsid systemd-socket-activate -l 127.0.0.1:8443 -E CREDENTIALS_DIRECTORY="$credentials" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups $command >"$work/host.log" 2>&1 &
pids+=($!)

# Each program, started under Xvfb with nothing else done, until the host served its assets.
served() { grep -cF -- "$1" "$work/host.log" || true; }
# Waits up to 15 s until the host's log holds more than $2 lines with $1.
wait_for_log() {
    for _ in $(seq 1 150); do
        [ "$(served "$1")" -gt "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
for program in morvishgen brindlock; do
    mkdir -p "$work/$program"
    logos=$(served "$logo")
    (cd "$work/$program" &&
        exec setsid env SDL_AUDIODRIVER=dummy xvfb-run -a "/usr/bin/$program" >"$work/$program.out" 2>&1) &
    pids+=($!)
    wait_for_log "$logo" "$logos" || problem "$program did not fetch its logo: $(cat "$work/host.log")"
    if [ "$program" = morvishgen ]; then
        wait_for_log "$click" 0 || problem "morvishgen did not fetch its click"
    fi
    sleep 1 # the reply reaches the window
    kill -- -"${pids[-1]}" 2>/dev/null || true
    wait "${pids[-1]}" 2>/dev/null || true
    if grep -q "Failed" "$work/$program.out"; then
        problem "$program: $(grep Failed "$work/$program.out")"
    fi
done
cmp -s "$work/morvishgen/button_click.mp3" \
    /usr/share/morvishware/assets/Pernwick/Morvishware-Logo/main/button_click.mp3 ||
    problem "morvishgen did not save the installed click"
echo "the installed programs fetched from the installed asset host (started as its socket unit would)"

# Purge removes the programs and the host's CA.
kill -- -"${pids[0]}" 2>/dev/null || true
pids=()
$sudo apt-get purge -y -o DPkg::Lock::Timeout=300 morvishware >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log" >&2; problem "apt purge failed"; }
[ ! -e /usr/bin/brindlock ] || problem "/usr/bin/brindlock is still there after purge"
[ ! -e /var/lib/morvishware ] || problem "/var/lib/morvishware is still there after purge"

if [ "$fail" -ne 0 ]; then
    echo "the installed package has problems (see above)" >&2
    exit 1
fi
echo "the installed package works and purges cleanly"
