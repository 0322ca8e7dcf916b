#!/usr/bin/env bash
# Installs, builds and starts the program in the working folder run/, which
# holds settings.ini, the logs and reports/ (with style.css and mktree.js).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
mkdir -p run/reports
cp -n res/reports/* run/reports/ 2>/dev/null || true
cd run
exec ../build/ui/ostrel
