#!/usr/bin/env bash
# Prints the libFuzzer options fuzz/options.txt lists for a fuzz target, one a
# line; nothing when it lists none.   options_for.sh TARGET
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
awk -v t="$1" '$1 == t {for (i = 2; i <= NF; i++) print $i}' "$here/options.txt"
