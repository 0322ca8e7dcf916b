#!/usr/bin/env bash
# Writes the report of 100 devices x 200 objects x 10 properties (bench_reports)
# and times headless Chromium loading its tree pages. Needs chromium and the
# npm packages of tests/browser (scripts/test.sh installs both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
OSTREL_BENCH_KEEP=1 "$root/build/bench/bench_reports"
cp "$root"/res/reports/* reports_bench/
node "$root/bench/report_browser_bench.js" reports_bench "${RUNS:-3}"
