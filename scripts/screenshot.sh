#!/usr/bin/env bash
# Takes a picture of the main window in use (a folder of wave files, one
# picked and a detection run over it) offscreen, and writes it to
# docs/screenshot.png. Usage: scripts/screenshot.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-${VANTELO_BUILD_DIR:-build}}
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target ui_screenshot -j "$(nproc)" >/dev/null
mkdir -p docs
QT_QPA_PLATFORM=offscreen "$build_dir/tests/ui/ui_screenshot" docs/screenshot.png
echo "docs/screenshot.png"
