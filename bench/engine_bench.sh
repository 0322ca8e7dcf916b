#!/usr/bin/env bash
# Benchmarks of the engine through its command-line driver (bench/ostrel_cli),
# against the simulator (tests/sim) in network namespaces of their own (root):
#   1. refresh of one device with 200 objects, elements on, against the floor
#      that the specified pauses and waits impose;
#   2. discovery of 1,000 devices answering one Who-Is: how many reach the tree,
#      and the time from the last I-Am on the wire to the finished tree.
# Usage: bash bench/engine_bench.sh [1|2|all]   (CLI=path overrides build/bench/ostrel_cli)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/netns_pair.sh
cli=${CLI:-$root/build/bench/ostrel_cli}
which=${1:-all}
[ -x "$cli" ] || { echo "build $cli first (cmake --build build --target ostrel_cli)" >&2; exit 1; }
[ -d tests/sim/node_modules ] || { echo "run scripts/setup.sh first (simulator packages)" >&2; exit 1; }

A=ostrel-bench-$$-a
B=ostrel-bench-$$-b
work=$(mktemp -d)
sim=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null || true
    ip netns del "$A" 2>/dev/null || true
    ip netns del "$B" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

netns_pair_up "$A" "$B"

settings() {  # elements on/off, poll delay
    cat >"$work/settings.ini" <<INI
[Ostrel]
bacnet_port=47808
csSelectedDeviceName=rpcap://ostrel0
bEnabledBACnetIP=1
bEnabledBACnetEth=0
bEnabledBACnetMSTP=0
bShowModeDlgOnStart=0
iPollDelay=$2
lResponseTimeOut=2000
GeneralSettingsRefresh_bRefreshDevices=1
GeneralSettingsRefresh_bRefreshElements=$1
INI
}

start_sim() {
    rm -f "$work/ready" "$work/sim.log"
    ip netns exec "$B" node tests/sim/sim.js --broadcast 198.51.100.255 --log "$work/sim.log" \
        --ready "$work/ready" "$@" >/dev/null &
    sim=$!
    for _ in $(seq 200); do [ -f "$work/ready" ] && return; sleep 0.05; done
    echo "simulator did not start" >&2
    exit 1
}

stop_sim() {
    kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true
    sim=
}

run_cli() {
    (cd "$work" && ip netns exec "$A" "$cli" --times >"$work/tree.txt" 2>"$work/cli.err")
    tail -1 "$work/cli.err"
}

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

if [ "$which" = 1 ] || [ "$which" = all ]; then
    echo "== 1: refresh of one device with 200 objects, elements on, iPollDelay 100 ms"
    settings 1 100
    start_sim --instance 5000 --objects 0:40,1:30,2:30,3:30,4:20,5:20,13:10,14:10,19:10
    line=$(run_cli)
    stop_sim
    echo "$line"
    ms=$(field refresh_ms "$line")
    elements=$(field elements "$line")
    # Floor: Who-Is and its pause (100 + 500), the device's two reads (2 x 100)
    # and its 10 ms, each element's read (100) and 10 ms, the closing 500 ms.
    floor=$((100 + 500 + 2 * 100 + 10 + elements * (100 + 10) + 500))
    awk -v ms="$ms" -v floor="$floor" -v n="$elements" 'BEGIN {
        printf "elements %d, wall %.0f ms, floor %d ms, over the floor %.2f%%\n",
               n, ms, floor, (ms - floor) * 100 / floor }'
fi

if [ "$which" = 2 ] || [ "$which" = all ]; then
    for delay in 100 0; do
        echo "== 2: discovery of 1000 devices (5 per address, 198.51.100.10-209), iPollDelay $delay ms"
        for i in $(seq 10 209); do ip -n "$B" addr add "198.51.100.$i/24" dev ostrel1; done 2>/dev/null || true
        settings 0 $delay
        start_sim --instance 100000 --count 1000 --addresses 198.51.100.10-198.51.100.209
        line=$(run_cli)
        stop_sim
        echo "$line"
        finished=$(field finished_ms "$line")
        last_iam=$(grep '"dir":"tx"' "$work/sim.log" | grep '"hex":"810b' | grep -o '"t":[0-9]*' |
                   tail -1 | cut -d: -f2)
        in_tree=$(grep -c '^    Device ' "$work/tree.txt" || true)
        echo "devices in the tree: $in_tree of 1000; last I-Am sent at $last_iam," \
             "tree finished $((finished - last_iam)) ms later"
    done
fi
