#!/usr/bin/env bash
# Writes the dictionary of a fuzz target to OUT: the files of fuzz/dict/ that
# fuzz/dict/targets.txt lists for it, joined. Prints OUT when the target has
# one, nothing otherwise.   dict_for.sh TARGET OUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
name=$1
out=$2
dicts=$(awk -v t="$name" '$1 == t {$1 = ""; print}' "$here/dict/targets.txt")
[ -n "${dicts// /}" ] || exit 0
: >"$out"
for dict in $dicts; do
    cat "$here/dict/$dict.dict" >>"$out"
done
echo "$out"
