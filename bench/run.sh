#!/usr/bin/env bash
# Measures vantelo-cli against the plain tools that do the same file work,
# side by side: every figure is the median of per-round ratios, each round
# running both commands once, in alternating order, with the outputs deleted
# before every run so that both sides write new files.
#
#   bench/run.sh [--runs N] [--megabytes M] [--load] [--sections LIST] [CONTENT...]
#
# CONTENT: pink white loud music speech (default: all five). Files of M MB
# (default 500) are made in bench/data/ once and kept.
# Sections (comma-separated, default idle,kernels,batch,sync,memory):
#   idle     detect -s low|mid|high ÷ dd bs=128k, remove -s low|mid|high ÷ cp
#   kernels  detect ÷ dd with each scanning kernel (VANTELO_KERNEL)
#   batch    1000 files of 1 MB: remove ÷ cp, detect ÷ cat
#   sync     what flushing each output to the disk costs: remove ÷ remove
#            --no-sync, for one file of M MB and for the batch
# Against cp, which does not flush, remove runs with --no-sync: the same
# file work on both sides.
#   memory   peak resident size of a removal at 1, 100 and M MB
# --load runs every section with one busy process on the machine.
# Each line ends with its goal, when it has one, and ok or MISSED. Before
# each run that writes, the outputs are deleted and the disk synced, so
# that no run pays for the write-back of another.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=11
megabytes=500
load=0
sections=idle,kernels,batch,sync,memory
contents=()
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --megabytes) megabytes=$2; shift 2 ;;
    --load) load=1; shift ;;
    --sections) sections=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) contents+=("$1"); shift ;;
  esac
done
((${#contents[@]})) || contents=(pink white loud music speech)
has_section() { [[ ",$sections," == *",$1,"* ]]; }

build=${VANTELO_BUILD_DIR:-build}
for tool in cli/vantelo-cli bench/vantelo-make-wave bench/vantelo-pairtime; do
  [ -x "$build/$tool" ] || { scripts/setup.sh >/dev/null; break; }
done
cli=$PWD/$build/cli/vantelo-cli
make_wave=$PWD/$build/bench/vantelo-make-wave
pairtime=$PWD/$build/bench/vantelo-pairtime
data=bench/data
mkdir -p "$data"
out=$data/out.wav
trap 'rm -f "$out"; [ -z "${busy_pid:-}" ] || kill "$busy_pid" 2>/dev/null || true' EXIT

if ((load)); then
  # One process that keeps a core busy for the whole run.
  sh -c 'while :; do :; done' &
  busy_pid=$!
fi

echo "# $(date -u +%Y-%m-%dT%H:%MZ) on $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "# $runs rounds a figure, files of $megabytes MB, $( ((load)) && echo 'one busy process' || echo 'idle')"
printf '%-7s %-34s %8s %8s %6s  %s\n' content measure vantelo base ratio goal

wave_file() {  # content megabytes [seed] -> path, made once
  local f=$data/$1-$2.wav
  [ -f "$f" ] || "$make_wave" "$f" "$2" "$1" "${3:-1}" >/dev/null
  echo "$f"
}

# A figure: content, what, goal ("≤ 1.3" or "-"), then pairtime's arguments.
figure() {
  local content=$1 what=$2 goal=$3
  shift 3
  local a b ratio peak verdict=""
  read -r a b ratio peak < <("$pairtime" "$runs" "$@")
  if [ "$goal" != - ]; then
    verdict=$(awk -v r="$ratio" -v g="${goal#≤ }" 'BEGIN { print (r <= g) ? "ok" : "MISSED" }')
  fi
  printf '%-7s %-34s %8.4f %8.4f %6.2f  %s %s\n' "$content" "$what" "$a" "$b" "$ratio" "$goal" "$verdict"
  last_peak=$peak
}

if has_section idle; then
  detect_goal="≤ 1.3"; remove_goal="≤ 1.2"
  if ((load)); then detect_goal=-; remove_goal="≤ 2.0"; fi
  for content in "${contents[@]}"; do
    file=$(wave_file "$content" "$megabytes")
    cat "$file" >/dev/null  # the page cache holds it from here on
    for s in low mid high; do
      figure "$content" "detect -s $s ÷ dd" "$detect_goal" \
        "$cli" detect -s "$s" "$file" --vs dd if="$file" of=/dev/null bs=128k
    done
    for s in low mid high; do
      figure "$content" "remove -s $s ÷ cp" "$remove_goal" --before "rm -f $out; sync" \
        "$cli" remove -y --no-sync -s "$s" -o "$out" "$file" --vs cp "$file" "$out"
    done
  done
fi

if has_section kernels; then
  probe=$(wave_file pink 1)
  for kernel in avx512 avx2 vector128 portable; do
    if ! VANTELO_KERNEL=$kernel "$cli" detect "$probe" >/dev/null 2>&1; then
      printf '%-7s %-34s %s\n' - "kernel $kernel" "not available here"
      continue
    fi
    goal=-
    [ "$kernel" = vector128 ] && goal="≤ 3.0"
    # The plain kernel takes seconds a file: one sensitivity tells enough.
    levels=(low mid high)
    [ "$kernel" = portable ] && levels=(mid)
    for content in "${contents[@]}"; do
      file=$(wave_file "$content" "$megabytes")
      cat "$file" >/dev/null
      for s in "${levels[@]}"; do
        figure "$content" "detect -s $s, $kernel ÷ dd" "$goal" \
          env VANTELO_KERNEL="$kernel" "$cli" detect -s "$s" "$file" --vs dd if="$file" of=/dev/null bs=128k
      done
    done
  done
fi

batch_files() {  # -> the batch's 1000 files in files[], made once
  batch=$data/batch
  if [ ! -f "$batch/f1000.wav" ]; then
    mkdir -p "$batch"
    for i in $(seq 1 1000); do "$make_wave" "$batch/f$i.wav" 1 pink "$i" >/dev/null; done
  fi
  files=("$batch"/f*[0-9].wav)
  cat "${files[@]}" >/dev/null
}

if has_section batch; then
  batch_files
  mkdir -p "$data/batch-copy"
  figure pink "1000 × 1 MB: remove ÷ cp" "≤ 1.3" \
    --before "rm -f $batch/*_won.wav $data/batch-copy/*; sync" \
    "$cli" remove -y --no-sync "${files[@]}" --vs cp "${files[@]}" "$data/batch-copy/"
  figure pink "1000 × 1 MB: detect ÷ cat" "≤ 0.5" "$cli" detect "${files[@]}" --vs cat "${files[@]}"
  rm -f "$batch"/*_won.wav "$data"/batch-copy/*
fi

if has_section sync; then
  file=$(wave_file pink "$megabytes")
  cat "$file" >/dev/null
  figure pink "remove ÷ remove --no-sync" - --before "rm -f $out; sync" \
    "$cli" remove -y -o "$out" "$file" --vs "$cli" remove -y --no-sync -o "$out" "$file"
  batch_files
  figure pink "1000 × 1 MB: remove ÷ --no-sync" - --before "rm -f $batch/*_won.wav; sync" \
    "$cli" remove -y "${files[@]}" --vs "$cli" remove -y --no-sync "${files[@]}"
  rm -f "$batch"/*_won.wav
fi

if has_section memory; then
  for size in 1 100 "$megabytes"; do
    file=$(wave_file loud "$size")
    figure loud "peak memory, remove -s high, $size MB" - --before "rm -f $out" \
      "$cli" remove -y -s high -o "$out" "$file" --vs cp "$file" "$out" >/dev/null
    verdict=$(( last_peak < 16384 ? 1 : 0 ))
    printf '%-7s %-34s %8s KB %14s  < 16 MB %s\n' loud "peak memory, $size MB" "$last_peak" "" \
      "$( ((verdict)) && echo ok || echo MISSED)"
  done
fi
