#!/usr/bin/env bash
# Installs the dependencies, starts the local HTTPS asset host (logo and click sound), builds
# and starts one of the programs: tools/run.sh brindlock | morvishgen
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

program=${1:-brindlock}
case "$program" in
    brindlock | morvishgen) ;;
    *)
        echo "usage: tools/run.sh brindlock|morvishgen" >&2
        exit 2
        ;;
esac

tools/install-deps.sh

state="$root/build/asset-host"
mkdir -p "$state"
host_pid=""
if ! (exec 3<>/dev/tcp/127.0.0.1/8443) 2>/dev/null; then
    tools/asset-host.py --port 8443 --state-dir "$state" >"$state/host.log" 2>&1 &
    host_pid=$!
    trap '[ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 1 100); do
        (exec 3<>/dev/tcp/127.0.0.1/8443) 2>/dev/null && break
        sleep 0.1
    done
fi

cmake --preset default -DASSET_CA_FILE="$state/ca.pem" >/dev/null
cmake --build --preset default --target "$program"

# The generator writes its click sound into the working directory.
mkdir -p build/run
cd build/run
folder=vault
[ "$program" = morvishgen ] && folder=generator
"$root/build/default/$folder/$program"
