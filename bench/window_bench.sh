#!/usr/bin/env bash
# Figures of the real main window, under xvfb-run:
#   1. process start to the first painted window (five runs);
#   2. 1,000 and 10,000 elements of one device into the real tree through AddElement;
#   3. a Refresh of one simulated device with 200 objects, elements on, iPollDelay 100 ms,
#      in network namespaces of its own (root): its wall time, the longest gap between two
#      ticks of a 10 ms probe timer meanwhile, and the command-line driver's wall time for
#      the same refresh;
#   4. the Monitor Table shown with two points of a device that answers no read
#      (every read waits out its 2,000 ms time-out), in network namespaces of its own
#      (root): the process's share of a core over 5 s of waits (goal < 5 %; a 50 ms
#      timer samples the share of time in waits) and the
#      longest gap between two paints of the main window's tree, invalidated every
#      10 ms, over 5 s more (goal < 100 ms).
# Usage: bash bench/window_bench.sh [1|2|3|4|all]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/netns_pair.sh
bench=${BENCH:-$root/build/bench/bench_window}
cli=${CLI:-$root/build/bench/ostrel_cli}
which=${1:-all}
work=$(mktemp -d)
A=ostrel-wbench-$$-a
B=ostrel-wbench-$$-b
sim=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null || true
    ip netns del "$A" 2>/dev/null || true
    ip netns del "$B" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ "$which" = 1 ] || [ "$which" = all ]; then
    echo "== 1: process start to the first painted window"
    for _ in 1 2 3 4 5; do (cd "$work" && xvfb-run -a "$bench" paint 2>/dev/null); done
fi

if [ "$which" = 2 ] || [ "$which" = all ]; then
    echo "== 2: elements of one device into the real tree"
    (cd "$work" && xvfb-run -a "$bench" elements 2>/dev/null)
fi

if [ "$which" = 3 ] || [ "$which" = all ]; then
    echo "== 3: Refresh of 200 objects, elements on, iPollDelay 100 ms"
    netns_pair_up "$A" "$B"
    cat >"$work/settings.ini" <<INI
[Ostrel]
bacnet_port=47808
csSelectedDeviceName=rpcap://ostrel0
bEnabledBACnetIP=1
bEnabledBACnetEth=0
bEnabledBACnetMSTP=0
bShowModeDlgOnStart=0
AutoUpdate=0
Debug=0
iPollDelay=100
lResponseTimeOut=2000
GeneralSettingsRefresh_bRefreshDevices=1
GeneralSettingsRefresh_bRefreshElements=1
LockingFYIMessageBox_276=1
INI
    for run in ${RUNS:-window cli}; do
        rm -f "$work/ready"
        ip netns exec "$B" node tests/sim/sim.js --broadcast 198.51.100.255 --ready "$work/ready" \
            --instance 5000 --objects 0:40,1:30,2:30,3:30,4:20,5:20,13:10,14:10,19:10 >/dev/null &
        sim=$!
        for _ in $(seq 600); do [ -f "$work/ready" ] && break; sleep 0.05; done
        if [ $run = window ]; then
            (cd "$work" && ip netns exec "$A" xvfb-run -a "$bench" refresh 2>/dev/null)
        else
            (cd "$work" && ip netns exec "$A" "$cli" --times 2>&1 >/dev/null | tail -1)
        fi
        kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true
        sim=
    done
fi

if [ "$which" = 4 ] || [ "$which" = all ]; then
    echo "== 4: waits on a silent monitored device"
    ip netns list | grep -q "^$A" || netns_pair_up "$A" "$B"
    cat >"$work/settings.ini" <<INI
[Ostrel]
bacnet_port=47808
csSelectedDeviceName=rpcap://ostrel0
bEnabledBACnetIP=1
bEnabledBACnetEth=0
bEnabledBACnetMSTP=0
bShowModeDlgOnStart=0
AutoUpdate=0
Debug=0
lResponseTimeOut=2000
iMonitorList_refresh_interval=1
INI
    cat >"$work/points_list.xml" <<XML
<object_list><settings></settings><properties><property id='85' /></properties><object>
<point device='8' network='0' network_type='0' ip_address='198.51.100.2' object_type='0' instance_number='1' />
<point device='8' network='0' network_type='0' ip_address='198.51.100.2' object_type='0' instance_number='2' />
</object></object_list>
XML
    rm -f "$work/ready"
    ip netns exec "$B" node tests/sim/sim.js --broadcast 198.51.100.255 --ready "$work/ready" \
        --instance 8 --silent-reads >/dev/null &
    sim=$!
    for _ in $(seq 600); do [ -f "$work/ready" ] && break; sleep 0.05; done
    (cd "$work" && ip netns exec "$A" xvfb-run -a "$bench" silent 2>/dev/null)
    kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true
    sim=
fi
