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
ctest --output-on-failure -j "$(nproc)"
