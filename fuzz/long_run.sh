#!/usr/bin/env bash
# Long fuzz runs on demand. Builds build-fuzz/ (as scripts/test.sh does), then
# runs every fuzz target there, or the ones named, one after another: each with
# FUZZ_JOBS jobs on FUZZ_JOBS cores until FUZZ_RUNS inputs in all, growing a
# corpus kept outside the tree, and prints inputs, wall time and inputs/s.
#
#   bash fuzz/long_run.sh [fuzz_target...]
#
# FUZZ_RUNS     inputs per target (default 10000000)
# FUZZ_JOBS     parallel jobs (default: every core)
# FUZZ_SECONDS  time limit of each job (default: none)
# FUZZ_HOME     corpus and work folders (default ~/.cache/ostrel-fuzz): the
#               corpus of a target grows in FUZZ_HOME/corpus/<target>, its jobs
#               run in FUZZ_HOME/work/<target> (logs, crash files, and any file a
#               target writes by a fixed name)
# Exit status 1 when a target crashed, leaked, timed out or failed to run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${FUZZ_RUNS:-10000000}
jobs=${FUZZ_JOBS:-$(nproc)}
home=${FUZZ_HOME:-$HOME/.cache/ostrel-fuzz}
home=$(mkdir -p "$home" && cd "$home" && pwd)
case "$home/" in "$root"/*) echo "FUZZ_HOME must be outside the source tree" >&2; exit 2 ;; esac

cd "$root"
[ -f build-fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DOSTREL_FUZZ=ON -DOSTREL_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzzers --parallel "$jobs" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for target in build-fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] && targets+=("$(basename "$target")")
    done
fi

status=0
printf '%-24s %12s %10s %10s  %s\n' target inputs seconds inputs/s result
for name in "${targets[@]}"; do
    binary=$root/build-fuzz/fuzz/$name
    corpus=$home/corpus/$name
    work=$home/work/$name
    mkdir -p "$corpus"
    rm -rf "$work" && mkdir -p "$work"
    options=(-runs=$(((runs + jobs - 1) / jobs)) -jobs="$jobs" -workers="$jobs" -timeout=10
             -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/")
    [ -n "${FUZZ_SECONDS:-}" ] && options+=(-max_total_time="$FUZZ_SECONDS")
    dict=$(bash "$root/fuzz/dict_for.sh" "$name" "$work/$name.dict")
    [ -n "$dict" ] && options+=(-dict="$dict")
    mapfile -t -O "${#options[@]}" options < <(bash "$root/fuzz/options_for.sh" "$name")
    seeds=()
    [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
    start=$(date +%s.%N)
    (cd "$work" && "$binary" "${options[@]}" "$corpus" "${seeds[@]}") >"$work/run.log" 2>&1 || true
    seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')
    total=$(cat "$work"/fuzz-*.log 2>/dev/null |
        sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
    failed=0
    grep -qE '^==[0-9]+==ERROR|^SUMMARY: |ERROR: libFuzzer|^INFO: a leak' "$work"/fuzz-*.log \
        2>/dev/null && failed=1
    for kind in crash leak timeout oom; do
        compgen -G "$work/$kind-*" >/dev/null && failed=1
    done
    [ -z "${FUZZ_SECONDS:-}" ] && [ "$total" -lt "$runs" ] && failed=1
    result=ok
    if [ $failed -eq 1 ]; then
        result="FAILED (see $work)"
        status=1
    fi
    printf '%-24s %12s %10.0f %10.0f  %s\n' "$name" "$total" "$seconds" \
        "$(awk -v n="$total" -v s="$seconds" 'BEGIN {print n / s}')" "$result"
done
exit $status
