#!/usr/bin/env bash
# What listing the clicks costs: the same pass without lists, with --clicks,
# and with --clicks and --labels, on a file without clicks (pink noise) and
# on one with a click every 100 samples (the same noise; 2.5 million clicks
# in 500 MB).
#   bench/clicks.sh [RUNS] [MEGABYTES]
# Prints the medians of RUNS runs of wall and CPU (user + system) seconds,
# the ratios to the pass without lists, the clicks listed and the machine's
# load. The lists go to bench/data/ beside the files.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
megabytes=${2:-500}

build=${VANTELO_BUILD_DIR:-build}
[ -d "$build" ] || scripts/setup.sh -DVANTELO_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j 2 --target vantelo-cli vantelo-make-wave vantelo-timeit >/dev/null
cli=$build/cli/vantelo-cli
timeit=$build/bench/vantelo-timeit
data=bench/data
mkdir -p "$data"

# "WALL CPU": medians over $runs runs, in seconds.
median() { "$timeit" "$runs" "$@" | cut -d' ' -f1,2; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }

row='%-6s %-7s %-16s %8s %6s %8s %6s %9s\n'
printf "$row" content pass lists wall ratio cpu ratio clicks
for content in clean dense; do
  file=$data/$content.wav
  if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -lt $(( megabytes * 1000000 )) ]; then
    "$build/bench/vantelo-make-wave" "$file" "$megabytes" "$content"
  fi
  cat "$file" >/dev/null  # warm the page cache
  list=$data/$content-clicks.tsv
  labels=$data/$content-labels.txt
  out=$data/$content-out.wav
  for pass in detect remove; do
    output=()
    [ "$pass" = remove ] && output=(-o "$out")
    read -r w c <<<"$(median --fresh "$out" "$cli" "$pass" "${output[@]}" "$file")"
    printf "$row" "$content" "$pass" none "$w" 1.00 "$c" 1.00 -
    for lists in "--clicks" "--clicks --labels"; do
      args=(--clicks "$list")
      [ "$lists" = "--clicks" ] || args+=(--labels "$labels")
      read -r lw lc <<<"$(median --fresh "$out" "$cli" "$pass" "${args[@]}" "${output[@]}" "$file")"
      printf "$row" "$content" "$pass" "$lists" "$lw" "$(ratio "$lw" "$w")" "$lc" "$(ratio "$lc" "$c")" \
        "$(( $(wc -l <"$list") - 1 ))"
    done
  done
  rm -f "$out"
done
echo "load: $(uptime)"
