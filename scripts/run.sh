#!/usr/bin/env bash
# Installs, builds and starts the program in the working folder run/, which
# holds settings.ini, the logs and reports/ (with style.css and mktree.js).
# Started through sudo, the program gets the capabilities its capture needs and
# runs as the user who called sudo, on that user's desktop (a browser refuses
# to run as root, so links and reports would open nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh program
bash scripts/build.sh --target ostrel build -DCMAKE_BUILD_TYPE=RelWithDebInfo
mkdir -p run/reports
cp -n res/reports/* run/reports/ 2>/dev/null || true
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    setcap cap_net_raw,cap_net_admin+eip build/ui/ostrel
    uid=$(id -u "$SUDO_USER")
    gid=$(id -g "$SUDO_USER")
    chown -R "$uid:$gid" run
    # DISPLAY, XAUTHORITY and WAYLAND_DISPLAY pass as sudo left them; the
    # user's home, and runtime folder (with the session bus), come back.
    user_env=(HOME="$(getent passwd "$SUDO_USER" | cut -d: -f6)" USER="$SUDO_USER"
              LOGNAME="$SUDO_USER")
    [ -d "/run/user/$uid" ] && user_env+=(XDG_RUNTIME_DIR="/run/user/$uid")
    cd run
    exec setpriv --reuid="$uid" --regid="$gid" --init-groups --inh-caps=-all \
        env "${user_env[@]}" ../build/ui/ostrel
fi
cd run
exec ../build/ui/ostrel
