#!/usr/bin/env bash
# Installs, builds and runs every test: a normal build, a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and short fuzz runs.
# FUZZ_SECONDS sets the time of each fuzz target (default 15); long runs on
# demand: bash fuzz/long_run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Only the tests need a browser: headless Chromium renders the report's tree pages.
browser=()
for p in chromium chromium-driver; do
    [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" = "ii " ] || browser+=("$p")
done
if ((${#browser[@]})); then
    echo "Installing: ${browser[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${browser[@]}"
fi

jobs=$(nproc)
status=0
passed=0
failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {
    local dir=$1
    shift
    (cd "$dir" && env "$@" xvfb-run -a -s "-screen 0 1366x768x24" ctest --output-on-failure -j "$jobs" --timeout 900) \
        2>&1 | tee "$log" || status=1
    local line total bad
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
    if [ -z "$line" ]; then
        status=1
        return
    fi
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
}

echo "== normal build"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest build CI="${CI:-}"

echo "== sanitizer build (address, undefined)"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_BENCH=OFF
run_ctest build-asan CI="${CI:-}" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

if [ -f fuzz/CMakeLists.txt ]; then
    echo "== fuzz targets"
    [ -f build-fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug -DOSTREL_FUZZ=ON -DOSTREL_BENCH=OFF >/dev/null
    cmake --build build-fuzz --target fuzzers --parallel "$jobs"
    root=$PWD
    # Runs one target in a folder of its own: targets that read files by their
    # fixed names (settings.ini) and the logs they write, as well as crash files,
    # stay out of the source tree; the folder is emptied before each run.
    fuzz_one() {
        local target=$1 name corpus work
        name=$(basename "$target")
        corpus=$root/build-fuzz/corpus/$name
        mkdir -p "$corpus"
        local seeds=() dict=() options=()
        [ -d "fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
        [ -n "$(bash fuzz/dict_for.sh "$name" "$root/build-fuzz/$name.dict")" ] &&
            dict=(-dict="$root/build-fuzz/$name.dict")
        mapfile -t options < <(bash fuzz/options_for.sh "$name")
        work=build-fuzz/work/$name
        rm -rf "$work" && mkdir -p "$work"
        rm -f "build-fuzz/$name.rc"
        # Tested by the if: under set -e a failing run would end this job
        # before its status is written.
        if (cd "$work" && "$root/$target" -max_total_time="${FUZZ_SECONDS:-15}" "${dict[@]}" \
            "${options[@]}" "$corpus" "${seeds[@]}") >"build-fuzz/$name.log" 2>&1; then
            echo 0
        else
            echo $?
        fi >"build-fuzz/$name.rc"
    }
    # The targets run side by side, one a core, so the step takes about as long
    # as a few targets whatever their number.
    targets=()
    for target in build-fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] && targets+=("$target")
    done
    for target in "${targets[@]}"; do
        while (($(jobs -rp | wc -l) >= jobs)); do
            wait -n || true
        done
        fuzz_one "$target" &
    done
    wait
    for target in "${targets[@]}"; do
        name=$(basename "$target")
        if [ "$(cat "build-fuzz/$name.rc" 2>/dev/null)" = 0 ]; then
            echo "-- $name: passed"
            passed=$((passed + 1))
        else
            echo "-- $name: FAILED (crash files in build-fuzz/work/$name)"
            tail -40 "build-fuzz/$name.log"
            failed=$((failed + 1))
            status=1
        fi
    done
fi

echo "tests: $passed passed, $failed failed"
exit $status
