#!/usr/bin/env bash
# Searches a small grid of ffmpeg adeclick settings on the tune set (clicks
# profile) and writes, for each width band, the setting that fixed the most
# clicks of that band (ties: the higher SNR over them) among those that left
# the files better on average than the damage did (mean whole-file SNR above
# the damaged input's: a setting that fixes clicks by wrecking the music is
# no setting anyone would use) to bench/quality/adeclick-tuned.tsv, which
# run.sh reads. The held-out set is never looked at here.
#
#   bench/quality/tune_adeclick.sh [--cache DIR] [--grid "OPTIONS..." [--append]] [--choose-only]
#
# --choose-only chooses again from the rows of the last search, without
# running it.
#
# The grid: window w 10/20 ms with AR order a 2/8 % of the window,
# threshold t 1.5/2/4 and burst fusion b 2/8; and w 55 ms (the default) with
# a 2 and t/b 1.5/2, 2/2, 2/8, 4/8; overlap 75 %, overlap-save (m=s; the
# default overlap-add rewrites nearly every sample of the file). Wider
# windows and lower thresholds run at 1x realtime or less on this machine,
# too slow for a grid. Every setting's rows stay in
# CACHE/runs/tune-adeclick/rows.tsv; --append adds a --grid's rows to them.
set -euo pipefail
source "$(dirname "$0")/common.sh"

cache=$(default_cache)
grid=()
search=1
append=0
while (($#)); do
  case $1 in
    --cache) cache=$2; shift 2 ;;
    --grid) read -ra grid <<<"$2"; shift 2 ;;
    --choose-only) search=0; shift ;;
    --append) append=1; shift ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) die "unknown argument $1 (see --help)" ;;
  esac
done
[ -d "$cache" ] || die "no cache folder $cache: run bench/quality/fetch.sh first"
cache=$(cd "$cache" && pwd)
need_excerpts
need_programs

if ((${#grid[@]} == 0)); then
  for w in 10 20; do for a in 2 8; do for t in 1.5 2 4; do for b in 2 8; do
    grid+=("w=$w:o=75:a=$a:t=$t:b=$b:m=s")
  done; done; done; done
  for tb in t=1.5:b=2 t=2:b=2 t=2:b=8 t=4:b=8; do
    grid+=("w=55:o=75:a=2:$tb:m=s")
  done
fi

scratch=$cache/runs/tune-adeclick
mkdir -p "$scratch"
rows=$scratch/rows.tsv
if ((search)); then
  ((append)) && [ -s "$rows" ] || "$build/bench/vantelo-score" --header >"$rows"
  mapfile -t excerpts < <(excerpts_of tune)
  for options in "${grid[@]}"; do
    echo "$options" >&2
    for entry in "${excerpts[@]}"; do
      name=${entry%%$'\t'*}
      damage "$name" clicks
      repair_and_score tune clicks "$options" "$name" "$(adeclick_command "$options")"
    done
  done
fi
[ -s "$rows" ] || die "no rows of a search in $rows"

# Per band, the setting with the most clicks fixed, then the higher SNR, of
# those whose mean whole-file SNR beats the damaged input's.
out=$(dirname "$0")/adeclick-tuned.tsv
{
  echo "# ffmpeg adeclick settings chosen per width band on the tune set (clicks profile) by tune_adeclick.sh"
  echo "# band	options	(fixed %, SNR dB over the band's clicks, on the tune set)"
  awk -F'\t' '
    !/^#/ {
      for (b = 0; b < 4; b++) {
        k = $3 SUBSEP b
        events[k] += $(13 + 6 * b); fixed[k] += $(15 + 6 * b)
        clean[k] += $(16 + 6 * b); residual[k] += $(18 + 6 * b)
      }
      tools[$3] = 1
      files[$3]++
      gain[$3] += $12 > 0 ? 10 * log($11 / $12) / log(10) : 99  # repaired minus damaged whole-file SNR, dB
    }
    END {
      split("1 2-8 9-40 41-200", names, " ")
      for (b = 0; b < 4; b++) {
        best = ""; bestFixed = -1; bestSnr = -1e9
        for (t in tools) {
          k = t SUBSEP b
          if (events[k] == 0 || gain[t] / files[t] <= 0) continue
          f = 100 * fixed[k] / events[k]
          s = residual[k] > 0 ? 10 * log(clean[k] / residual[k]) / log(10) : 999
          if (f > bestFixed || (f == bestFixed && s > bestSnr)) { best = t; bestFixed = f; bestSnr = s }
        }
        printf "%s\t%s\t(%.0f %%, %.1f dB)\n", names[b + 1], best, bestFixed, bestSnr
      }
    }' "$rows"
} >"$out.new"
mv "$out.new" "$out"
cat "$out"
