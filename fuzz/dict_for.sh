#!/usr/bin/env bash
# Writes the dictionary of a fuzz target to OUT: the files of fuzz/dict/ that
# the target's "// fuzz-dicts:" line names, joined. Prints OUT when the target
# has one, nothing otherwise.   dict_for.sh TARGET OUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
name=$1
out=$2
line=$(grep -m1 '^// fuzz-dicts:' "$here/$name.cpp" 2>/dev/null || true)
[ -n "$line" ] || exit 0
: >"$out"
for dict in ${line#// fuzz-dicts:}; do
    cat "$here/dict/$dict.dict" >>"$out"
done
echo "$out"
