#!/bin/sh
# Runs the window's launcher over a copy of an installation whose window
# program is a stand-in that writes down where it was started, and checks
# the user's settings folder it prepares.
#
#   launcher_test.sh LAUNCHER BIN_TO_WINDOW BIN_TO_HELP VERSION
#
# The launcher runs with a PATH of only the tools it may use, so that a new
# dependency shows here first.
set -eu

launcher=$1
bin_to_window=$2
bin_to_help=$3
version=$4

. "$(dirname "$0")/checks.sh"

# An installation: the launcher, the stand-in window and the help file.
prefix=$root/prefix
mkdir -p "$prefix/bin"
cp "$launcher" "$prefix/bin/vantelo"
chmod +x "$prefix/bin/vantelo"
window=$prefix/bin/$bin_to_window
help=$prefix/bin/$bin_to_help
mkdir -p "$(dirname "$window")" "$(dirname "$help")"
cat >"$window" <<'STANDIN'
#!/bin/sh
# Stand-in for the window: where it started and with how many arguments.
{ pwd; echo "$#"; } >"$WINDOW_LOG"
STANDIN
chmod +x "$window"
echo '<html></html>' >"$help"
help=$(readlink -f "$help")

# The tools the launcher may use; xdg-user-dir is a stand-in that names
# $MUSIC_DIR, or is missing when a case says so.
tools=$root/tools
mkdir -p "$tools"
for tool in dirname readlink mkdir ln cat; do
  ln -s "$(command -v "$tool")" "$tools/$tool"
done
with_xdg_user_dir() {
  printf '#!/bin/sh\n[ "$1" = MUSIC ] && echo "$MUSIC_DIR"\n' >"$tools/xdg-user-dir"
  chmod +x "$tools/xdg-user-dir"
}
without_xdg_user_dir() { rm -f "$tools/xdg-user-dir"; }

# Runs the launcher as a user with home $home; extra VAR=value words go
# into its environment, and the words of $args (none unless set) are its
# arguments. Sets status, out (standard output and error) and started
# ("folder args" the window started with, empty when it did not).
args=
run_launcher() {
  home=$1
  shift
  rm -f "$root/window.log"
  status=0
  # shellcheck disable=SC2086 # args are words
  out=$(env -i PATH="$tools" HOME="$home" WINDOW_LOG="$root/window.log" "$@" \
    "$prefix/bin/vantelo" $args 2>&1) || status=$?
  started=
  if [ -f "$root/window.log" ]; then
    started=$(tr '\n' ' ' <"$root/window.log")
    started=${started% }
  fi
}

new_home() {
  home=$root/home-$1
  mkdir -p "$home/Music"
}

case_name="first start: folder, help link, settings file with the music folder"
with_xdg_user_dir
new_home first
run_launcher "$home" DISPLAY=:0 MUSIC_DIR="$home/Music"
dir=$home/.config/vantelo
expect_eq "exit status" 0 "$status"
expect_eq "window started in" "$dir 0" "$started"
expect_eq "help link" "$help" "$(readlink "$dir/VanteloC.html" || true)"
expect_eq "settings file" "$(printf '[Path]\nDrive=/\nFolder=%s' "$home/Music")" "$(cat "$dir/VanteloC.ini")"

case_name="second start keeps what the window saved"
printf '[Path]\nDrive=/\nFolder=/tmp\n[Other]\nkey=value\n' >"$dir/VanteloC.ini"
saved=$(cat "$dir/VanteloC.ini")
run_launcher "$home" WAYLAND_DISPLAY=wayland-0 MUSIC_DIR="$home/Music"
expect_eq "exit status" 0 "$status"
expect_eq "window started in" "$dir 0" "$started"
expect_eq "settings file" "$saved" "$(cat "$dir/VanteloC.ini")"
expect_eq "help link" "$help" "$(readlink "$dir/VanteloC.html" || true)"

case_name="the help link is made anew when it points elsewhere or nowhere"
for old in /opt/elsewhere/VanteloC.html "$root/nowhere"; do
  ln -sfn "$old" "$dir/VanteloC.html"
  run_launcher "$home" DISPLAY=:0
  expect_eq "help link after $old" "$help" "$(readlink "$dir/VanteloC.html" || true)"
done

case_name="a help file of the user's own is left alone"
rm "$dir/VanteloC.html"
echo mine >"$dir/VanteloC.html"
run_launcher "$home" DISPLAY=:0
expect_eq "exit status" 0 "$status"
expect_eq "help file" mine "$(cat "$dir/VanteloC.html")"

case_name="no music folder: the home folder"
for how in missing-folder no-xdg-user-dir; do
  new_home "$how"
  rmdir "$home/Music"
  if [ "$how" = no-xdg-user-dir ]; then without_xdg_user_dir; else with_xdg_user_dir; fi
  run_launcher "$home" DISPLAY=:0 MUSIC_DIR="$home/Music"
  expect_eq "$how: exit status" 0 "$status"
  expect_eq "$how: settings file" "$(printf '[Path]\nDrive=/\nFolder=%s' "$home")" \
    "$(cat "$home/.config/vantelo/VanteloC.ini")"
done
with_xdg_user_dir

case_name="XDG_CONFIG_HOME: used when absolute, ignored when relative or empty"
new_home xdg
run_launcher "$home" DISPLAY=:0 XDG_CONFIG_HOME="$root/xdg-config"
expect_eq "absolute" "$root/xdg-config/vantelo 0" "$started"
for value in relative/config ""; do
  run_launcher "$home" DISPLAY=:0 XDG_CONFIG_HOME="$value"
  expect_eq "'$value'" "$home/.config/vantelo 0" "$started"
done

case_name="reached through a link, as from /usr/local/bin"
new_home linked
mkdir -p "$root/elsewhere"
ln -sfn "$prefix/bin/vantelo" "$root/elsewhere/vantelo"
status=0
env -i PATH="$tools" HOME="$home" WINDOW_LOG="$root/window.log" DISPLAY=:0 "$root/elsewhere/vantelo" || status=$?
expect_eq "exit status" 0 "$status"
expect_eq "help link" "$help" "$(readlink "$home/.config/vantelo/VanteloC.html" || true)"

case_name="no display: a clear message, nothing made, no window"
new_home nodisplay
run_launcher "$home"
expect_eq "exit status" 1 "$status"
case $out in *"no display"*) ;; *) fail "message: $out" ;; esac
[ ! -e "$home/.config" ] || fail "made $home/.config"
expect_eq "window started" "" "$started"

case_name="options: --version and --help answer, anything else is refused"
new_home options
args=--version
run_launcher "$home" DISPLAY=:0
expect_eq "--version" "vantelo $version" "$out"
expect_eq "--version: window started" "" "$started"
args=--help
run_launcher "$home" DISPLAY=:0
expect_eq "--help: exit status" 0 "$status"
case $out in "Usage: vantelo"*) ;; *) fail "--help: $out" ;; esac
args=record.wav
run_launcher "$home" DISPLAY=:0
expect_eq "record.wav: exit status" 2 "$status"
expect_eq "record.wav: window started" "" "$started"
[ ! -e "$home/.config" ] || fail "an argument that was refused made $home/.config"
args=

finish launcher
