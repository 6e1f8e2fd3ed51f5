#!/usr/bin/env bash
# What listing the clicks costs: a pass with --clicks (and with --clicks and
# --labels) against the same pass without, on a file without clicks (pink
# noise) and on one with a click every 100 samples (the same noise).
#   bench/clicks.sh [ROUNDS] [MEGABYTES]
# Each figure is timed by vantelo-pairtime: the two commands interleaved,
# outputs and lists deleted before every run; it prints the median wall
# times, the median of the per-round ratios against its goal, the clicks
# listed and the machine's load. The files and lists go to bench/data/.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-9}
megabytes=${2:-500}

build=${VANTELO_BUILD_DIR:-build}
[ -d "$build" ] || scripts/setup.sh -DVANTELO_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j 2 --target vantelo-cli vantelo-make-wave vantelo-pairtime >/dev/null
cli=$PWD/$build/cli/vantelo-cli
pairtime=$PWD/$build/bench/vantelo-pairtime
data=bench/data
mkdir -p "$data"
out=$data/clicks-out.wav
list=$data/clicks.tsv
labels=$data/labels.txt
trap 'rm -f "$out" "$list" "$labels"' EXIT

echo "# $(date -u +%Y-%m-%dT%H:%MZ) on $(nproc) cores, $rounds rounds a figure, files of $megabytes MB"
echo "# load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-30s %8s %8s %6s %-7s %9s\n' content measure lists base ratio goal clicks
for content in clean dense; do
  file=$data/$content-$megabytes.wav
  [ -f "$file" ] || "$build/bench/vantelo-make-wave" "$file" "$megabytes" "$content" >/dev/null
  cat "$file" >/dev/null  # the page cache holds it from here on
  "$cli" detect -q --clicks "$list" "$file" >/dev/null
  clicks=$(( $(wc -l <"$list") - 1 ))
  goal=1.20
  [ "$content" = clean ] && goal=1.03
  for pass in detect remove; do
    output=()
    [ "$pass" = remove ] && output=(-y -o "$out")
    for lists in "--clicks" "--clicks --labels"; do
      args=(--clicks "$list")
      [ "$lists" = --clicks ] || args+=(--labels "$labels")
      read -r a b ratio _ < <("$pairtime" "$rounds" --before "rm -f $out $list $labels" \
        "$cli" "$pass" "${args[@]}" "${output[@]}" "$file" --vs "$cli" "$pass" "${output[@]}" "$file")
      verdict=$(awk -v r="$ratio" -v g="$goal" 'BEGIN { print (r <= g) ? "ok" : "MISSED" }')
      printf '%-6s %-30s %8.4f %8.4f %6.2f %-7s %9s\n' "$content" "$pass $lists" "$a" "$b" "$ratio" \
        "≤ $goal $verdict" "$clicks"
    done
  done
done
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
