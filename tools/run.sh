#!/usr/bin/env bash
# Installs what building and running need, starts the local HTTPS asset host (logo and click
# sound), builds and starts one of the programs: tools/run.sh brindlock | morvishgen
#
# The build trusts this host's CA, made in build/asset-host/; the Debian package is built from
# a preset of its own (`package`), so nothing of this run reaches it.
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

tools/install-deps.sh run

state="$root/build/asset-host"
source tools/asset-host-start.sh
start_asset_host "$state"

cmake --preset default -DASSET_CA_FILE="$state/ca.pem" >/dev/null
cmake --build --preset default --target "$program"

# The generator writes its click sound into the working directory.
mkdir -p build/run
cd build/run
"$root/build/default/bin/$program"
