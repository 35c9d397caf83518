# Sourced by the run and screenshot scripts: start_asset_host STATE_DIR starts the local HTTPS
# asset host on 127.0.0.1:8443 unless something already listens there, waits until it
# answers, and stops it when the calling script exits.
start_asset_host() {
    local state=$1
    mkdir -p "$state"
    asset_host_pid=""
    if (exec 3<>/dev/tcp/127.0.0.1/8443) 2>/dev/null; then
        return 0
    fi
    "$(dirname "${BASH_SOURCE[0]}")/asset-host.py" --port 8443 --state-dir "$state" \
        >"$state/host.log" 2>&1 &
    asset_host_pid=$!
    trap '[ -n "$asset_host_pid" ] && kill "$asset_host_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 1 100); do
        (exec 3<>/dev/tcp/127.0.0.1/8443) 2>/dev/null && return 0
        sleep 0.1
    done
    echo "the asset host did not start; see $state/host.log" >&2
    return 1
}
