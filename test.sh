#!/usr/bin/env bash
# Sets up, builds and runs every test. VANTELO_SANITIZE=1 runs the suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer instead.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${VANTELO_SANITIZE:-0}" = 1 ]; then
  export VANTELO_BUILD_DIR=build-sanitize
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  scripts/setup.sh -DVANTELO_SANITIZE=ON
else
  scripts/setup.sh
fi
export QT_QPA_PLATFORM=offscreen
cd "${VANTELO_BUILD_DIR:-build}"
if ! ctest --output-on-failure -j "$(nproc)"; then
  # Qt 6.4's GStreamer media back end now and then deadlocks inside
  # QMediaPlayer::setSource (a seek sent while the decoder adds its pads);
  # the suite that drives the real engine ends at its time limit then. A
  # failure of that suite alone gets one more try; any other failure, or a
  # second one, fails the run.
  media=side_window_tests/MediaPlayerQt
  if [ "$(cut -d: -f2- Testing/Temporary/LastTestsFailed.log 2>/dev/null)" != "$media" ]; then exit 1; fi
  echo "test.sh: $media failed once (the media engine's deadlock); running it again" >&2
  ctest --output-on-failure -R "^$media\$"
fi
