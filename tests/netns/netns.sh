#!/usr/bin/env bash
# Runs a command with two network namespaces joined by a veth pair, and always
# removes them afterwards (also on failure or Ctrl-C). Needs root.
#
#   tests/netns/netns.sh [-t TAG] -- COMMAND [ARGS...]
#
# The command runs in this machine's namespace with these variables set; it
# reaches the namespaces with "ip netns exec $NETNS_A ..." or "ip -n $NETNS_A ...":
#   NETNS_A, NETNS_B   namespace names (ostrel-TAG-PID-a / -b)
#   IF_A, IF_B         interface names inside them (ostrel0 / ostrel1)
#   ADDR_A, ADDR_B     198.51.100.1 / 198.51.100.2 (prefix /24)
#   MAC_A, MAC_B       02:00:00:00:00:01 / 02:00:00:00:00:02
# Exit status: the command's, or 2 when the namespaces cannot be made.
set -euo pipefail

tag=sh
if [ "${1:-}" = "-t" ]; then
    tag=$2
    shift 2
fi
[ "${1:-}" = "--" ] && shift
if [ $# -eq 0 ]; then
    sed -n '2,15p' "$0" >&2
    exit 2
fi

export NETNS_A="ostrel-$tag-$$-a" NETNS_B="ostrel-$tag-$$-b"
export IF_A=ostrel0 IF_B=ostrel1
export ADDR_A=198.51.100.1 ADDR_B=198.51.100.2
export MAC_A=02:00:00:00:00:01 MAC_B=02:00:00:00:00:02

cleanup() {
    ip netns del "$NETNS_A" 2>/dev/null || true
    ip netns del "$NETNS_B" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

setup() {
    ip netns add "$NETNS_A" && ip netns add "$NETNS_B" &&
        ip -n "$NETNS_A" link add "$IF_A" address "$MAC_A" type veth \
            peer name "$IF_B" address "$MAC_B" netns "$NETNS_B" || return 1
    local ns ifc addr
    for side in A B; do
        ns=NETNS_$side ifc=IF_$side addr=ADDR_$side
        ip netns exec "${!ns}" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 &&
            ip netns exec "${!ns}" sysctl -q -w net.ipv6.conf.default.disable_ipv6=1 &&
            ip -n "${!ns}" addr add "${!addr}/24" brd + dev "${!ifc}" &&
            ip -n "${!ns}" link set lo up &&
            ip -n "${!ns}" link set "${!ifc}" up || return 1
    done
}

if ! setup; then
    echo "netns.sh: cannot create the network namespaces (root needed)" >&2
    exit 2
fi
set +e
"$@"
exit $?
