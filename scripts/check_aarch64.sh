#!/usr/bin/env bash
# Builds the core and its tests for 64-bit ARM with Debian's cross compiler
# and runs the engine's tests under qemu-user, so that the scanning kernels
# (the 128-bit one as NEON) are checked against the plain test on ARM too.
#   scripts/check_aarch64.sh [GTEST_FILTER]
# Builds in build-aarch64/ (GoogleTest from Debian's sources first, with the
# same compiler). By default runs every test of core_tests (wave header and
# output, click test, scanning kernels, the streaming pass) and the kernel
# choice of the command line.
set -euo pipefail
cd "$(dirname "$0")/.."

filter=${1:-*}
build=${VANTELO_AARCH64_BUILD_DIR:-build-aarch64}
toolchain=$PWD/scripts/aarch64-toolchain.cmake
scripts/install_packages.sh cmake make googletest g++-aarch64-linux-gnu qemu-user libc6-arm64-cross \
  libc6-dev-arm64-cross

start=$(date +%s)
gtest=$PWD/$build/googletest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$build/googletest-build" -j "$(nproc)" >/dev/null
  cmake --install "$build/googletest-build" >/dev/null
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTELO_BUILD_UI=OFF -DGTest_DIR="$gtest/lib/cmake/GTest" >/dev/null
cmake --build "$build" -j "$(nproc)" --target core_tests cli_tests
built=$(date +%s)

run() { qemu-aarch64 -L /usr/aarch64-linux-gnu "$@"; }
run "$build/tests/core_tests" --gtest_filter="$filter" --gtest_brief=1
run "$build/tests/cli_tests" --gtest_filter='KernelChoice*' --gtest_brief=1
echo "aarch64: built in $((built - start)) s, tests ran in $(($(date +%s) - built)) s under qemu"
