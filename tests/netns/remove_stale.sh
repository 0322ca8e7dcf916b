#!/usr/bin/env bash
# Removes the test namespaces (ostrel-<tag>-<pid>-a / -b) whose process has
# ended: those of a test that was killed before it could remove its own. CTest
# runs it after the namespace tests (fixture cleanup). Without root there is
# nothing to remove (no test could have made one), and it does nothing.
set -u
[ "$(id -u)" -eq 0 ] || exit 0
status=0
for path in /var/run/netns/ostrel-*-[ab]; do
    [ -e "$path" ] || continue
    name=${path##*/}
    rest=${name%-[ab]}
    pid=${rest##*-}
    case $pid in '' | *[!0-9]*) continue ;; esac
    kill -0 "$pid" 2>/dev/null && continue
    if ip netns del "$name" 2>/dev/null; then
        echo "removed stale namespace $name"
    elif [ -e "$path" ]; then
        # Gone already is fine: its own process or another clean-up removed it.
        status=1
    fi
done
exit $status
