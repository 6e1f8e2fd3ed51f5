#!/usr/bin/env bash
# The quality benchmark: damages each excerpt of a set with each profile
# (fixed seeds), repairs it with every tool in the same run, one process at
# a time, scores the repairs and prints a markdown table per profile.
#
#   bench/quality/run.sh [--set tune|tune-extra|held-out|all] [--profiles clicks,crackle]
#                        [--ours CMD | --no-ours] [--only LIST] [--cache DIR]
#                        [--keep-rows]
#
# Tools (--only picks some, comma-separated: spike,ours,bound,adeclick,adeclick-s,tuned):
#   spike       vantelo-cli remove -y -q -s high (the default click test)
#   ours        CMD -s low|mid|high -o OUT IN, the wide mode; CMD defaults to
#               build/cli/vantelo-cli remove --mode wide -y -q once the
#               command line has --mode; until then pass the wide engine's
#               driver, e.g. --ours /path/to/vantelo-wide-file
#   bound       vantelo-bound: every event's true extent repaired as the wide
#               mode repairs a gap, no detection; what is left is the
#               repair's own error (a bound on detection, not a tool)
#   adeclick    ffmpeg's adeclick with its defaults
#   adeclick-s  ffmpeg's adeclick with m=s (overlap-save)
#   tuned       adeclick with the settings bench/quality/tune_adeclick.sh chose
#               on the tune set for each band (adeclick-tuned.tsv), one row each
# --keep-rows adds this run's rows to the set's earlier ones instead of
# starting afresh (to add a tool to a table already measured).
# CACHE is fetch.sh's (default /work/qcache when it exists, else
# ~/.cache/vantelo-quality); the damaged files, the rows of raw sums
# (rows.tsv), the figures per file and per tool (summary.tsv) and the tables
# (table.md) go to CACHE/runs/SET/.
set -euo pipefail
source "$(dirname "$0")/common.sh"

set_name=held-out
profiles=clicks,crackle
ours=
ours_given=0
only=spike,ours,bound,adeclick,adeclick-s,tuned
cache=$(default_cache)
keep_rows=0
while (($#)); do
  case $1 in
    --set) set_name=$2; shift 2 ;;
    --profiles) profiles=$2; shift 2 ;;
    --ours) ours=$2; ours_given=1; shift 2 ;;
    --no-ours) ours=; ours_given=1; shift ;;
    --only) only=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    --keep-rows) keep_rows=1; shift ;;
    -h|--help) sed -n '2,32p' "$0"; exit 0 ;;
    *) die "unknown argument $1 (see --help)" ;;
  esac
done
[[ $set_name =~ ^(tune|tune-extra|held-out|all)$ ]] || die "--set is tune, tune-extra, held-out or all"
[ -d "$cache" ] || die "no cache folder $cache: run bench/quality/fetch.sh first"
cache=$(cd "$cache" && pwd)
need_excerpts
need_programs
cli=$build/cli/vantelo-cli
uses() { [[ ",$only," == *",$1,"* ]]; }

if ((!ours_given)); then
  if "$cli" --help 2>&1 | grep -q -- '--mode'; then
    ours="$cli remove --mode wide -y -q"
  else
    echo "note: vantelo-cli has no --mode yet and no --ours was given: the wide mode is left out" >&2
  fi
fi

scratch=$cache/runs/$set_name
mkdir -p "$scratch"
rows=$scratch/rows.tsv
((keep_rows)) && [ -s "$rows" ] || "$build/bench/vantelo-score" --header >"$rows"

# The tuned settings, one row per distinct setting with the bands it won.
tuned=()
if uses tuned; then
  tuned_file=$(dirname "$0")/adeclick-tuned.tsv
  [ -s "$tuned_file" ] || die "no $tuned_file: run bench/quality/tune_adeclick.sh"
  declare -A bands_of=()
  while IFS=$'\t' read -r band options _; do
    [ -n "${bands_of[$options]:-}" ] || tuned+=("$options")
    bands_of[$options]+="${bands_of[$options]:+, }$band"
  done < <(grep -v '^#' "$tuned_file")
fi

mapfile -t excerpts < <(excerpts_of "$set_name")
((${#excerpts[@]})) || die "no excerpts in the set $set_name"
IFS=, read -ra profile_list <<<"$profiles"
for profile in "${profile_list[@]}"; do
  for entry in "${excerpts[@]}"; do
    name=${entry%%$'\t'*}
    set_of=${entry#*$'\t'}
    damage "$name" "$profile"
    echo "$profile $name" >&2
    uses spike && repair_and_score "$set_of" "$profile" "Vantelo spike, high" "$name" \
      "\"$cli\" remove -y -q -s high -o \"\$out\" \"\$in\""
    if uses ours && [ -n "$ours" ]; then
      for level in low mid high; do
        repair_and_score "$set_of" "$profile" "ours, wide $level" "$name" "$ours -s $level -o \"\$out\" \"\$in\""
      done
    fi
    uses bound && repair_and_score "$set_of" "$profile" "bound: true extents, wide repair" "$name" \
      "\"$build/bench/vantelo-bound\" \"\$truth\" -o \"\$out\" \"\$in\"" untimed
    uses adeclick && repair_and_score "$set_of" "$profile" "adeclick defaults" "$name" "$(adeclick_command '')"
    uses adeclick-s && repair_and_score "$set_of" "$profile" "adeclick m=s" "$name" "$(adeclick_command m=s)"
    for options in ${tuned[@]+"${tuned[@]}"}; do
      repair_and_score "$set_of" "$profile" "adeclick tuned for ${bands_of[$options]} ($options)" "$name" \
        "$(adeclick_command "$options")"
    done
  done
done

# How many times realtime one run of the command took on the joined file
# ($in, $seconds long, written to $out).
times_realtime() {
  local start end
  start=$(now)
  eval "$1" >/dev/null 2>&1 || return 1
  end=$(now)
  awk -v a="$start" -v b="$end" -v s="$seconds" 'BEGIN {printf "%.0f", s / (b - a)}'
}

# Speed without each run's fixed cost (starting the program, syncing its
# output), which weighs on 18-second files: the set's damaged files of a
# profile joined into one, repaired by the wide mode at mid and by adeclick
# m=s in turn, three rounds.
joined_speed() {
  local profile=$1
  local in=$scratch/joined.$profile.wav out=$scratch/joined-out.wav inputs=() seconds
  for entry in "${excerpts[@]}"; do inputs+=(-i "$scratch/damaged/${entry%%$'\t'*}.$profile.wav"); done
  ffmpeg -v error -nostdin -y "${inputs[@]}" -filter_complex "concat=n=${#excerpts[@]}:v=0:a=1" \
    -c:a pcm_s16le -map_metadata -1 -fflags +bitexact -flags:a +bitexact "$in" || die "cannot join the $profile files"
  seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$in" | awk '{printf "%g", $1}')
  local ours_times=() peer_times=() speed
  for _ in 1 2 3; do
    speed=$(times_realtime "$ours -s mid -o \"\$out\" \"\$in\"") || die "the wide mode failed on $in"
    ours_times+=("$speed")
    speed=$(times_realtime "$(adeclick_command m=s)") || die "adeclick failed on $in"
    peer_times+=("$speed")
  done
  rm -f "$in" "$out"
  echo
  echo "Speed on the $profile files joined into one ($seconds s), × realtime, three rounds each in turn:"
  echo
  echo "| tool | round 1 | round 2 | round 3 |"
  echo "|---|---|---|---|"
  echo "| ours, wide mid | ${ours_times[0]} | ${ours_times[1]} | ${ours_times[2]} |"
  echo "| adeclick m=s | ${peer_times[0]} | ${peer_times[1]} | ${peer_times[2]} |"
}

{
  echo "## Quality benchmark: $set_name set ($(date -u +%Y-%m-%d), $(ffmpeg -version | head -n1 | cut -d' ' -f1-3))"
  [ "$set_name" = held-out ] && echo && echo "Held-out material: no setting of any tool here was tuned on it."
  [ "$set_name" = tune ] && echo && echo "Tune set: the material settings were tuned on; quote the held-out set instead."
  [ "$set_name" = tune-extra ] && echo && echo "Tune-extra set: more material the wide mode's settings were tuned on (adeclick's grid was chosen on the tune set alone); quote the held-out set instead."
  "$build/bench/vantelo-score" --table "$rows"
  if uses ours && [ -n "$ours" ] && uses adeclick-s; then
    for profile in "${profile_list[@]}"; do joined_speed "$profile"; done
  fi
} | tee "$scratch/table.md"
"$build/bench/vantelo-score" --summary "$rows" >"$scratch/summary.tsv"
echo "rows: $rows; per file and per tool, tab-separated: $scratch/summary.tsv" >&2
