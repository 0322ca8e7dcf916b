# Sourced by the benchmark scripts: namespaces A and B joined by a veth pair,
# ostrel0 (198.51.100.1) in A and ostrel1 (198.51.100.2) in B. The caller
# removes them (ip netns del) on exit.
netns_pair_up() {  # A B
    ip netns add "$1"
    ip netns add "$2"
    ip -n "$1" link add ostrel0 address 02:00:00:00:00:01 type veth peer name ostrel1 \
        address 02:00:00:00:00:02 netns "$2"
    local side ns dev addr
    for side in "$1:ostrel0:198.51.100.1" "$2:ostrel1:198.51.100.2"; do
        IFS=: read -r ns dev addr <<<"$side"
        ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
        ip -n "$ns" addr add "$addr/24" dev "$dev"
        ip -n "$ns" link set lo up
        ip -n "$ns" link set "$dev" up
    done
}
