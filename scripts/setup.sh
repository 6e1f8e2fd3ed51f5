#!/usr/bin/env bash
# Installs what Vantelo needs on Debian 12 (when missing), then configures and
# builds it in build/. Usage: scripts/setup.sh [extra cmake arguments]
#
# VANTELO_BUILD_DIR names another build folder; VANTELO_TARGETS="a b" builds
# only those targets; VANTELO_WERROR=1 makes warnings errors (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-multimedia-dev libgl-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  fonts-noto-cjk
  qt6-translations-l10n
  locales
  exfat-fuse exfatprogs dosfstools
  jq parallel  # the README's batch recipes, run by the tests
)
scripts/install_packages.sh "${packages[@]}"

build_dir=${VANTELO_BUILD_DIR:-build}
werror=OFF
[ "${VANTELO_WERROR:-0}" = 1 ] && werror=ON
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTELO_WERROR="$werror" "$@" >/dev/null
targets=()
[ -z "${VANTELO_TARGETS:-}" ] || read -ra targets <<<"$VANTELO_TARGETS"
cmake --build "$build_dir" -j "$(nproc)" ${targets[@]+--target "${targets[@]}"}
