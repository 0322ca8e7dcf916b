#!/usr/bin/env bash
# MS/TP token use against the project's peer on a pseudo-terminal: median, p99
# and max of the node's token-use latency and the tokens the peer sent again,
# first on an idle machine, then with every core busy (stress-ng --cpu $(nproc)).
# Usage: bash bench/mstp_load_bench.sh [seconds per run, default 20] [idle|loaded|both]
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${BENCH:-$PWD/build/bench/bench_mstp}
seconds=${1:-20}
which=${2:-both}
[ -x "$bench" ] || { echo "build $bench first (cmake --build build --target bench_mstp)" >&2; exit 1; }
load=
cleanup() { [ -n "$load" ] && kill "$load" 2>/dev/null && wait "$load" 2>/dev/null || true; }
trap cleanup EXIT

run() {
    OSTREL_MSTP_SECONDS=$seconds "$bench" --benchmark_filter=BM_MSTPTokenUseLatency \
        2>/dev/null | grep TokenUse
}

if [ "$which" = idle ] || [ "$which" = both ]; then
    echo "== idle, $seconds s"
    run
fi
if [ "$which" = loaded ] || [ "$which" = both ]; then
    command -v stress-ng >/dev/null || { echo "stress-ng is not installed (scripts/setup.sh)" >&2; exit 1; }
    echo "== stress-ng --cpu $(nproc), $seconds s"
    stress-ng --cpu "$(nproc)" --quiet &
    load=$!
    sleep 1
    run
fi
