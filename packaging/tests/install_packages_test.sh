#!/bin/sh
# Runs scripts/install_packages.sh against stand-ins for dpkg-query, id,
# sudo and apt-get, as root, as a user with sudo, and as a user without,
# and checks what it installs and what it tells a user who cannot install.
#
#   install_packages_test.sh SCRIPT
set -eu

script=$1
. "$(dirname "$0")/checks.sh"

tools=$root/tools
mkdir -p "$tools"
for tool in bash env grep; do
  ln -s "$(command -v "$tool")" "$tools/$tool"
done
# Installed: the packages named in $INSTALLED.
cat >"$tools/dpkg-query" <<'STANDIN'
#!/bin/sh
for p in $INSTALLED; do
  [ "$p" = "$3" ] && { printf 'install ok installed'; exit 0; }
done
exit 1
STANDIN
cat >"$tools/id" <<'STANDIN'
#!/bin/sh
echo "$USER_ID"
STANDIN
# apt-get writes down how it was called, and fails when APT_FAILS is 1.
cat >"$tools/apt-get" <<'STANDIN'
#!/bin/sh
echo "${AS_ROOT_BY:-} apt-get $*" >>"$CALLS"
[ "${APT_FAILS:-0}" != 1 ]
STANDIN
# sudo runs the command marked as run through sudo; `sudo -n true` says
# whether it would ask for a password (SUDO_ASKS=1).
cat >"$tools/sudo.standin" <<'STANDIN'
#!/bin/sh
if [ "$1" = -n ]; then [ "${SUDO_ASKS:-0}" != 1 ]; exit; fi
AS_ROOT_BY=sudo exec "$@"
STANDIN
# Only the stand-ins: the links lead to the system's own programs, which
# a user who is not root may not change.
chmod +x "$tools/dpkg-query" "$tools/id" "$tools/apt-get" "$tools/sudo.standin"

# Runs the script with the given VAR=value words and packages a, b and c;
# sets status, out (standard error and output) and calls (apt-get's calls,
# one a line).
run_script() {
  rm -f "$root/calls"
  status=0
  out=$(env -i PATH="$tools" CALLS="$root/calls" "$@" "$script" a b c 2>&1 </dev/null) || status=$?
  calls=$(cat "$root/calls" 2>/dev/null || true)
}

install_lines() {  # prefix, packages
  printf '%s apt-get update -qq\n%s apt-get install -y -qq --no-install-recommends %s' "$1" "$1" "$2"
}

case_name="everything installed: nothing to do"
run_script USER_ID=1000 INSTALLED="a b c"
expect_eq "exit status" 0 "$status"
expect_eq "apt-get calls" "" "$calls"
expect_eq "output" "" "$out"

case_name="root installs only what is missing"
run_script USER_ID=0 INSTALLED="b"
expect_eq "exit status" 0 "$status"
expect_eq "apt-get calls" "$(install_lines "" "a c")" "$calls"

case_name="a user with sudo installs through it"
ln -sf sudo.standin "$tools/sudo"
run_script USER_ID=1000 INSTALLED="a"
expect_eq "exit status" 0 "$status"
expect_eq "apt-get calls" "$(install_lines sudo "b c")" "$calls"

case_name="a user who cannot install is shown the command"
line="apt-get update && apt-get install --no-install-recommends a c"
for how in "sudo asks for a password, no terminal" "no sudo"; do
  if [ "$how" = "no sudo" ]; then rm -f "$tools/sudo"; fi
  run_script USER_ID=1000 INSTALLED="b" SUDO_ASKS=1
  expect_eq "$how: exit status" 1 "$status"
  expect_eq "$how: apt-get calls" "" "$calls"
  case $out in *"  $line"*) ;; *) fail "$how: the message does not hold '$line': $out" ;; esac
done

case_name="a failing apt-get: the command to run as root"
run_script USER_ID=0 INSTALLED="" APT_FAILS=1
expect_eq "exit status" 1 "$status"
case $out in *"  apt-get update && apt-get install --no-install-recommends a b c"*) ;; *) fail "message: $out" ;; esac

finish install_packages
