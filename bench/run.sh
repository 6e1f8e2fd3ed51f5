#!/usr/bin/env bash
# Times vantelo-cli against plain reading and copying of the same file.
#   bench/run.sh [RUNS] [MEGABYTES] [CONTENTS...]
# Makes ~500 MB 16-bit stereo files in bench/data/ (pink and white noise at
# moderate level with injected clicks, and "loud": full-scale high-frequency
# content, the engine's worst case), warms the page cache, and reports the
# median of RUNS runs of:
#   detect -s low|mid|high  against  dd if=FILE of=/dev/null bs=128k
#   remove -s mid           against  cp FILE COPY, both to a new file
# and the peak memory of vantelo-cli. Ratios are given for wall time and for
# CPU time (user + system).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
megabytes=${2:-500}
shift $(( $# > 2 ? 2 : $# )) || true
contents=("$@")
[ ${#contents[@]} -gt 0 ] || contents=(pink white loud)

build=${VANTELO_BUILD_DIR:-build}
[ -x "$build/cli/vantelo-cli" ] && [ -x "$build/bench/vantelo-make-wave" ] && [ -x "$build/bench/vantelo-timeit" ] || scripts/setup.sh >/dev/null
cli=$build/cli/vantelo-cli
data=bench/data
mkdir -p "$data"

timeit=$build/bench/vantelo-timeit
[ -x "$timeit" ] || cmake --build "$build" --target vantelo-timeit >/dev/null

# "WALL CPU": medians over $runs runs of the wall time and of the user plus
# system time, in seconds. CPU time is steadier on a busy machine.
median() { "$timeit" "$runs" "$@" | cut -d' ' -f1,2; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }

report() {  # content, pass, "wall cpu" of the pass, "wall cpu" of the baseline
  local w c bw bc
  read -r w c <<<"$3"
  read -r bw bc <<<"$4"
  printf '%-6s %-18s %7s %7s %7s %7s %7s %7s\n' "$1" "$2" "$w" "$bw" "$(ratio "$w" "$bw")" "$c" "$bc" "$(ratio "$c" "$bc")"
}

printf '%-6s %-18s %7s %7s %7s %7s %7s %7s\n' content pass wall base ratio cpu base ratio
for content in "${contents[@]}"; do
  file=$data/$content.wav
  if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -lt $(( megabytes * 1000000 )) ]; then
    "$build/bench/vantelo-make-wave" "$file" "$megabytes" "$content"
  fi
  cat "$file" >/dev/null  # warm the page cache
  dd_time=$(median dd if="$file" of=/dev/null bs=128k)
  for s in low mid high; do
    report "$content" "detect -s $s" "$(median "$cli" detect -s "$s" "$file")" "$dd_time"
  done
  # Both write a new file each time.
  out=$data/$content-out.wav
  cp_time=$(median --fresh "$out" cp "$file" "$out")
  report "$content" "remove -s mid" "$(median --fresh "$out" "$cli" remove -s mid -o "$out" "$file")" "$cp_time"
  printf '%-6s %-18s %7s KB\n' "$content" "peak memory" "$("$timeit" 1 --fresh "$out" "$cli" remove -s high -o "$out" "$file" | cut -d' ' -f3)"
  rm -f "$out"
done
