#!/usr/bin/env bash
# Takes a picture of the main window in use (a folder of wave files, one
# picked and a detection run over it to its end) and writes it to
# docs/screenshot.png. Usage: scripts/screenshot.sh [build folder]
#
# With Xvfb and openbox installed the window is shown on a virtual screen of
# its own under a window manager, and the picture holds the window as a user
# sees it, frame and title bar included; without them it is taken offscreen,
# the inside of the window only.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-${VANTELO_BUILD_DIR:-build}}
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target ui_screenshot -j "$(nproc)" >/dev/null
mkdir -p docs

# A fixed folder, so that the picture shows the same path every time.
work=${TMPDIR:-/tmp}/vantelo-screenshot
rm -rf "$work"
mkdir -p "$work/recordings" "$work/x"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if command -v Xvfb >/dev/null && command -v openbox >/dev/null; then
  # Xvfb picks a free display and writes its number.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/x/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/x/display" ] && break; sleep 0.05; done
  display=:$(tr -d '\n' <"$work/x/display")
  DISPLAY=$display openbox >/dev/null 2>&1 &
  pids+=($!)
  # openbox is ready once it has named itself on the root window.
  for _ in $(seq 100); do
    DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$build_dir/tests/ui/ui_screenshot" docs/screenshot.png "$work/recordings"
else
  QT_QPA_PLATFORM=offscreen "$build_dir/tests/ui/ui_screenshot" docs/screenshot.png "$work/recordings"
fi
echo "docs/screenshot.png"
