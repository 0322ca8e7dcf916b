#!/usr/bin/env bash
# Installs, builds and runs every test: a normal build, a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and short fuzz runs.
# FUZZ_SECONDS sets the time of each fuzz target (default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
status=0

echo "== normal build"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && xvfb-run -a ctest --output-on-failure -j "$jobs" --timeout 600) || status=1

echo "== sanitizer build (address, undefined)"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    xvfb-run -a ctest --output-on-failure -j "$jobs" --timeout 900) || status=1

if [ -f fuzz/CMakeLists.txt ]; then
    echo "== fuzz targets"
    [ -f build-fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug -DOSTREL_FUZZ=ON -DOSTREL_BENCH=OFF >/dev/null
    cmake --build build-fuzz --target fuzzers --parallel "$jobs"
    for target in build-fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        name=$(basename "$target")
        corpus=build-fuzz/corpus/$name
        mkdir -p "$corpus"
        seeds=fuzz/seeds/$name
        [ -d "$seeds" ] || seeds=
        echo "-- $name"
        "$target" -max_total_time="${FUZZ_SECONDS:-15}" -print_final_stats=0 "$corpus" $seeds \
            >"build-fuzz/$name.log" 2>&1 || { tail -40 "build-fuzz/$name.log"; status=1; }
    done
fi

if [ $status -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit $status
