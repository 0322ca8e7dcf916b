#!/usr/bin/env bash
# Installs what the program, its tests and its benchmarks need, from Debian's
# packages (and the test simulator's npm packages). Quick when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
          libwxgtk3.2-dev libpcap-dev libcurl4-openssl-dev libtinyxml-dev
          libgtest-dev libgmock-dev googletest libbenchmark-dev
          xvfb xauth openbox libx11-dev stress-ng tshark iproute2 procps xdg-utils libxml2-utils)
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

# One query for all packages: "ii" is installed and configured.
declare -A state=()
while read -r name status; do
    state[$name]=$status
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [ "${state[$p]:-}" = ii ] || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "Run as root (or with sudo) to install packages." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages of the test tools (the BACnet/IP device simulator, the driver of
# the browser that the report tests use).
for dir in tests/sim tests/browser; do
    if [ -f "$dir/package.json" ] && [ ! -d "$dir/node_modules" -o "$dir/package.json" -nt "$dir/node_modules" ]; then
        (cd "$dir" && npm install --no-audit --no-fund --loglevel=error && touch node_modules)
    fi
done
