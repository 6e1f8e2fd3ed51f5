# Shared by the quality benchmark's scripts (sourced, not run): where the
# cache and the programs are, the fixed seeds, damaging an excerpt, timing a
# repair and scoring it.

die() { echo "${0##*/}: $*" >&2; exit 1; }

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$repo/${VANTELO_BUILD_DIR:-build}

default_cache() {
  if [ -d /work/qcache ]; then echo /work/qcache; else echo "$HOME/.cache/vantelo-quality"; fi
}

# Builds the generator, the scorer and vantelo-cli, or brings them up to
# date: a program older than its sources would measure another engine.
need_programs() {
  command -v ffmpeg >/dev/null || die "ffmpeg is missing (apt-get install ffmpeg)"
  [ -f "$build/CMakeCache.txt" ] || die "no build in $build: run scripts/setup.sh first"
  cmake --build "$build" -j2 --target vantelo-damage vantelo-score vantelo-bound vantelo-cli >/dev/null ||
    die "cannot build vantelo-damage, vantelo-score, vantelo-bound and vantelo-cli in $build"
}

need_excerpts() {
  [ -s "$cache/excerpts/manifest.tsv" ] || die "no excerpts in $cache/excerpts: run bench/quality/fetch.sh $cache first"
}

# The excerpts of a set (tune, held-out or all), from the fetched manifest.
excerpts_of() {
  local set=$1 manifest=$cache/excerpts/manifest.tsv
  awk -F'\t' -v set="$set" '!/^#/ && (set == "all" || $2 == set) {print $1 "\t" $2}' "$manifest"
}

# A fixed seed per excerpt and profile, so that every run damages alike.
seed_of() { printf '%s/%s' "$1" "$2" | cksum | cut -d' ' -f1; }

# Damages an excerpt once per scratch folder: DAMAGED and TRUTH paths out.
damage() {
  local name=$1 profile=$2
  damaged=$scratch/damaged/$name.$profile.wav
  truth=$scratch/damaged/$name.$profile.truth.tsv
  # Kept across runs, unless the generator was rebuilt since.
  [ -s "$damaged" ] && [ -s "$truth" ] && [ "$truth" -nt "$build/bench/vantelo-damage" ] && return
  mkdir -p "$scratch/damaged"
  "$build/bench/vantelo-damage" "$cache/excerpts/$name.wav" "$damaged" "$truth" "$profile" \
    "$(seed_of "$name" "$profile")" || die "cannot damage $name"
}

now() { date +%s.%N; }

# Runs one repair (a shell command reading $in and writing $out), timed,
# and appends its row to $rows. Runs one at a time, so that each has the
# machine to itself as far as this benchmark goes. A sixth argument,
# untimed, leaves the speed out (a bound, not a tool anyone runs).
repair_and_score() {
  local set=$1 profile=$2 tool=$3 name=$4 command=$5 timed=${6:-timed}
  local in=$damaged out=$scratch/out.wav start end
  rm -f "$out"
  start=$(now)
  if ! (eval "$command") >"$scratch/tool.log" 2>&1 || [ ! -s "$out" ]; then
    echo "warning: $tool failed on $name: $(head -c 300 "$scratch/tool.log")" >&2
    return 0
  fi
  end=$(now)
  [ "$timed" = untimed ] && end=$start
  "$build/bench/vantelo-score" "$set" "$profile" "$tool" "$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')" \
    "$cache/excerpts/$name.wav" "$damaged" "$out" "$truth" >>"$rows" || die "cannot score $tool on $name"
  rm -f "$out"
}

# ffmpeg's adeclick with OPTIONS (empty for its defaults), writing 16-bit
# PCM again like the input.
adeclick_command() {
  local filter=adeclick
  [ -n "$1" ] && filter="adeclick=$1"
  echo "ffmpeg -v error -nostdin -y -i \"\$in\" -af $filter -c:a pcm_s16le -map_metadata -1 -fflags +bitexact -flags:a +bitexact \"\$out\""
}
