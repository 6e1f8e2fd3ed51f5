#!/usr/bin/env bash
# Installs a built tree into a temporary prefix with `cmake --install` and
# checks what lands there: the programs answer --version with the project's
# version and vantelo-cli runs a detection, the desktop file and the
# metainfo validate, the icons are there at every size, the man pages
# render without warnings, and the launcher points at files that exist.
#
#   scripts/check_install.sh [BUILD_DIR]     (default: build, already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
[ -f "$build_dir/CMakeCache.txt" ] || { echo "check_install: $build_dir is not a configured build folder" >&2; exit 2; }

# The checkers: desktop-file-validate, appstreamcli, man.
scripts/install_packages.sh desktop-file-utils appstream man-db

prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
with_window=$(cache_value VANTELO_BUILD_UI)

files=(bin/vantelo-cli share/man/man1/vantelo-cli.1.gz share/doc/vantelo/copyright share/doc/vantelo/changelog.gz)
sizes=(16 32 48 64 128 256)
if [ "$with_window" = ON ]; then
  files+=(bin/vantelo libexec/vantelo/vantelo share/vantelo/VanteloC.html
    share/applications/vantelo.desktop share/metainfo/vantelo.metainfo.xml
    share/icons/hicolor/scalable/apps/vantelo.svg share/man/man1/vantelo.1.gz)
  for size in "${sizes[@]}"; do files+=("share/icons/hicolor/${size}x${size}/apps/vantelo.png"); done
fi
declare -A expected=()
for file in "${files[@]}"; do
  expected[$file]=1
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
# Nothing else: no test, benchmark or library lands in the prefix. (A lookup,
# not `printf | grep -q`: under pipefail grep's early exit can fail the pipe.)
while IFS= read -r file; do
  [ -n "${expected[$file]:-}" ] || fail "$file should not be installed"
done < <(cd "$prefix" && find . -type f -printf '%P\n' | sort)

# The command line: its version, and a detection from another folder.
[ "$("$prefix/bin/vantelo-cli" --version)" = "vantelo-cli $version" ] || fail "vantelo-cli --version does not say $version"
wave=$work/tone.wav
{
  # 16-bit PCM stereo at 44100 Hz: 1000 frames of silence with one spike.
  printf 'RIFF\xc4\x0f\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00'
  printf '\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00data\xa0\x0f\x00\x00'
  head -c 2000 /dev/zero
  printf '\xff\x7f\x00\x00'
  head -c 1996 /dev/zero
} >"$wave"
if ! detected=$(cd / && "$prefix/bin/vantelo-cli" detect "$wave" 2>"$work/detect.log"); then
  fail "vantelo-cli detect failed: $(cat "$work/detect.log")"
elif [ "$detected" != "1"$'\t'"$wave" ]; then
  fail "vantelo-cli detect printed '$detected', not the one click and the file"
fi

if [ "$with_window" = ON ]; then
  [ "$("$prefix/bin/vantelo" --version)" = "vantelo $version" ] || fail "vantelo --version does not say $version"
  # The launcher's way to the window and the help file.
  launcher=$prefix/bin/vantelo
  window_path=$(sed -n 's|^window=\$here/||p' "$launcher")
  help_path=$(sed -n 's|^help=\$(readlink -f "\$here/\(.*\)")$|\1|p' "$launcher")
  [ -n "$window_path" ] && [ -x "$prefix/bin/$window_path" ] ||
    fail "the launcher looks for the window at bin/$window_path, which is not there"
  [ -n "$help_path" ] && [ -f "$prefix/bin/$help_path" ] ||
    fail "the launcher looks for the help file at bin/$help_path, which is not there"
  [ -x "$prefix/libexec/vantelo/vantelo" ] || fail "the window program is not executable"
  if missing=$(ldd "$prefix/libexec/vantelo/vantelo" | grep "not found"); then
    fail "the window program misses libraries: $missing"
  fi

  desktop-file-validate "$prefix/share/applications/vantelo.desktop" || fail "the desktop file does not validate"
  appstreamcli validate --no-net "$prefix/share/metainfo/vantelo.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    fail "the metainfo does not validate: $(cat "$work/appstream.log")"
  grep -q "<release version=\"$version\"" "$prefix/share/metainfo/vantelo.metainfo.xml" ||
    fail "the metainfo's release is not $version"

  for size in "${sizes[@]}"; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/vantelo.png
    # The PNG header's width and height, bytes 16 to 23, big-endian.
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png" 2>/dev/null || true)
    [ "$(( (${w2:-0} << 8) + ${w3:-0} ))x$(( (${h2:-0} << 8) + ${h3:-0} ))" = "${size}x${size}" ] &&
      [ "${w0:-1}${w1:-1}${h0:-1}${h1:-1}" = 0000 ] || fail "the ${size}x${size} icon is not ${size} by ${size}"
  done
  grep -q "<svg" "$prefix/share/icons/hicolor/scalable/apps/vantelo.svg" || fail "the scalable icon is not SVG"
fi

# Man pages: they render, without warnings, and name the version.
for page in "$prefix"/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  if ! text=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$work/man.log") || [ -s "$work/man.log" ]; then
    fail "man page $name: $(cat "$work/man.log")"
  fi
  grep -q "SYNOPSIS" <<<"$text" || fail "man page $name has no synopsis"
  grep -q "Vantelo $version" <<<"$text" || fail "man page $name does not name version $version"
done
if [ "$with_window" = ON ]; then
  text=$(MANWIDTH=200 man -E UTF-8 -l "$prefix/share/man/man1/vantelo.1.gz" 2>/dev/null)
  grep -qF "$prefix/share/vantelo/VanteloC.html" <<<"$text" ||
    fail "man page vantelo does not name the installed help file"
fi

if ((failures)); then
  echo "check_install: $failures check(s) failed" >&2
  exit 1
fi
echo "check_install: $(find "$prefix" -type f | wc -l) files installed and checked (version $version)"
