#!/usr/bin/env bash
# Builds the Debian package the way a release is built: a fresh build folder
# (build-package/), optimised, with Debian's hardening flags, installed to
# /usr; checks the installed files, makes vantelo_<version>_<arch>.deb with
# cpack and runs lintian over it. Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-package

# dpkg-dev for the flags and dpkg-shlibdeps (which cpack runs), file and
# lintian for the package check.
scripts/install_packages.sh dpkg-dev file lintian

# Every hardening feature Debian has (bindnow and the rest besides the
# defaults). CMake takes the compiler flags from the environment when it
# first configures a folder, so the folder is made anew.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
rm -rf "$build_dir"
VANTELO_BUILD_DIR=$build_dir scripts/setup.sh -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVANTELO_BUILD_TESTS=OFF -DVANTELO_BUILD_BENCH=OFF

scripts/check_install.sh "$build_dir"
(cd "$build_dir" && cpack -G DEB >/dev/null)
deb=$(ls "$build_dir"/vantelo_*.deb)
lintian --fail-on error "$deb"
echo "$deb"
