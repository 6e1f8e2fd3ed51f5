#!/usr/bin/env bash
# Times vantelo-cli against plain reading and copying of the same file.
#   bench/run.sh [RUNS] [MEGABYTES] [CONTENTS...]
# Makes ~500 MB 16-bit stereo files in bench/data/ (pink and white noise at
# moderate level with injected clicks, and "loud": full-scale high-frequency
# content, the engine's worst case), warms the page cache, and reports the
# median of RUNS runs of:
#   detect -s low|mid|high  against  dd if=FILE of=/dev/null bs=128k
#   remove -y -s mid        against  cp FILE COPY
# and the peak memory of vantelo-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
megabytes=${2:-500}
shift $(( $# > 2 ? 2 : $# )) || true
contents=("$@")
[ ${#contents[@]} -gt 0 ] || contents=(pink white loud)

build=${VANTELO_BUILD_DIR:-build}
[ -x "$build/cli/vantelo-cli" ] && [ -x "$build/bench/vantelo-make-wave" ] || scripts/setup.sh >/dev/null
cli=$build/cli/vantelo-cli
data=bench/data
mkdir -p "$data"

# Median wall time in seconds of a command run $runs times.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=("$(( (end - start) / 1000 ))")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.4f", a[int((NR+1)/2)]/1e6}'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

printf '%-6s %-22s %9s %9s %7s\n' content pass seconds baseline ratio
for content in "${contents[@]}"; do
  file=$data/$content.wav
  if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -lt $(( megabytes * 1000000 )) ]; then
    "$build/bench/vantelo-make-wave" "$file" "$megabytes" "$content"
  fi
  cat "$file" >/dev/null  # warm the page cache
  dd_time=$(median dd if="$file" of=/dev/null bs=128k)
  for s in low mid high; do
    t=$(median "$cli" detect -s "$s" "$file")
    printf '%-6s %-22s %9s %9s %7s\n' "$content" "detect -s $s" "$t" "$dd_time" "$(ratio "$t" "$dd_time")"
  done
  out=$data/$content-out.wav
  rm -f "$out"
  cp_time=$(median cp "$file" "$out")
  rm -f "$out"
  t=$(median "$cli" remove -y -s mid -o "$out" "$file")
  printf '%-6s %-22s %9s %9s %7s\n' "$content" "remove -y -s mid" "$t" "$cp_time" "$(ratio "$t" "$cp_time")"
  peak=$( { /usr/bin/time -f '%M' "$cli" remove -y -s high -o "$out" "$file" >/dev/null 2>/dev/null; } 2>&1 | tail -1)
  printf '%-6s %-22s %9s KB\n' "$content" "peak memory (remove)" "$peak"
  rm -f "$out"
done
