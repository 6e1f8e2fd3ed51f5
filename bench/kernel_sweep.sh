#!/usr/bin/env bash
# Detection with each scanning kernel against plain reading of the same file.
#   bench/kernel_sweep.sh [ROUNDS] [MEGABYTES] [CONTENTS...]
# CONTENTS are among pink white loud music speech (default all); KERNELS
# (default: every kernel this processor runs) narrows the kernels, e.g.
# KERNELS="vector128 portable". For each content, makes a ~MEGABYTES file in
# bench/data/ when missing, warms the page cache, then runs ROUNDS rounds
# (default 7) of
#   dd if=FILE of=/dev/null bs=128k
#   VANTELO_KERNEL=K vantelo-cli detect -s low|mid|high FILE   for every K
# in an order that turns round by one command every round, so that no
# command always follows the same one. Prints for each kernel and
# sensitivity the median wall time, the samples scanned per second, and the
# medians over the rounds of the ratios to dd's wall and CPU times in the
# same round.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
megabytes=${2:-500}
shift $(($# > 2 ? 2 : $#)) || true
contents=("$@")
((${#contents[@]})) || contents=(pink white loud music speech)

build=${VANTELO_BUILD_DIR:-build}
cli=$build/cli/vantelo-cli
timeit=$build/bench/vantelo-timeit
make_wave=$build/bench/vantelo-make-wave
[ -x "$cli" ] && [ -x "$timeit" ] && [ -x "$make_wave" ] ||
  cmake --build "$build" --target vantelo-cli vantelo-timeit vantelo-make-wave >/dev/null

if [ -n "${KERNELS:-}" ]; then
  read -r -a kernels <<<"$KERNELS"
else
  kernels=()
  for k in avx512 avx2 vector128 portable; do
    VANTELO_KERNEL=$k "$cli" --version >/dev/null 2>&1 && kernels+=("$k")
  done
fi

# One timed run: "WALL CPU" in seconds.
once() { "$timeit" 1 "$@" | cut -d' ' -f1,2; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

mkdir -p bench/data
echo "# $(uptime)"
printf '%-7s %-10s %-5s %8s %10s %8s %8s\n' content kernel level wall Msamples/s ÷dd cpu÷dd
for content in "${contents[@]}"; do
  file=bench/data/$content.wav
  if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -lt $((megabytes * 1000000)) ]; then
    "$make_wave" "$file" "$megabytes" "$content"
  fi
  samples=$((($(stat -c %s "$file") - 44) / 2))
  cat "$file" >/dev/null
  commands=("dd")
  for k in "${kernels[@]}"; do
    for s in low mid high; do commands+=("$k $s"); done
  done
  declare -A wall=() cpu=()
  for ((r = 0; r < rounds; ++r)); do
    n=${#commands[@]}
    for ((i = 0; i < n; ++i)); do
      c=${commands[$(((i + r) % n))]}
      if [ "$c" = dd ]; then
        t=$(once dd if="$file" of=/dev/null bs=128k)
      else
        read -r k s <<<"$c"
        t=$(once env VANTELO_KERNEL="$k" "$cli" detect -s "$s" "$file")
      fi
      wall[$c]+="${t% *} "
      cpu[$c]+="${t#* } "
    done
  done
  read -r -a dd_wall <<<"${wall[dd]}"
  read -r -a dd_cpu <<<"${cpu[dd]}"
  printf '%-7s %-10s %-5s %8.3f\n' "$content" dd - "$(printf '%s\n' "${dd_wall[@]}" | median)"
  for c in "${commands[@]:1}"; do
    read -r -a w <<<"${wall[$c]}"
    read -r -a u <<<"${cpu[$c]}"
    ratios=() cpu_ratios=()
    for ((r = 0; r < rounds; ++r)); do
      ratios+=("$(awk -v a="${w[r]}" -v b="${dd_wall[r]}" 'BEGIN {print a / b}')")
      cpu_ratios+=("$(awk -v a="${u[r]}" -v b="${dd_cpu[r]}" 'BEGIN {print (b > 0) ? a / b : 0}')")
    done
    med=$(printf '%s\n' "${w[@]}" | median)
    read -r k s <<<"$c"
    printf '%-7s %-10s %-5s %8.3f %10.0f %8.2f %8.2f\n' "$content" "$k" "$s" "$med" \
      "$(awk -v n="$samples" -v t="$med" 'BEGIN {print n / t / 1e6}')" \
      "$(printf '%s\n' "${ratios[@]}" | median)" "$(printf '%s\n' "${cpu_ratios[@]}" | median)"
  done
  unset wall cpu
done
