#!/usr/bin/env bash
# Fetches the quality benchmark's material: downloads the Debian packages of
# bench/quality/packages.tsv (apt-get download, no install), unpacks them,
# and decodes the excerpts of bench/quality/excerpts.tsv as 44.1 kHz 16-bit
# stereo WAV files with a plain 44-byte header.
#
#   bench/quality/fetch.sh [CACHE]
#
# CACHE defaults to /work/qcache when that folder exists, else
# ~/.cache/vantelo-quality. The excerpts land in CACHE/excerpts/, with
# CACHE/excerpts/manifest.tsv (name, set, kind, RMS) and
# CACHE/packages-used.tsv (the versions actually unpacked). Nothing is
# written into the repository: its audio would not belong there; only the
# excerpts' checksums are kept there (excerpts.sha256), to tell when a newer
# package or decoder gives other samples.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

die() { echo "fetch.sh: $*" >&2; exit 1; }

default_cache() {
  if [ -d /work/qcache ]; then echo /work/qcache; else echo "$HOME/.cache/vantelo-quality"; fi
}
cache=${1:-$(default_cache)}
for tool in ffmpeg apt-get dpkg-deb unzip; do
  command -v "$tool" >/dev/null || die "$tool is missing (apt-get install ${tool/apt-get/apt})"
done
mkdir -p "$cache/debs" "$cache/root" "$cache/excerpts" || die "cannot create the cache $cache"
cache=$(cd "$cache" && pwd)

# Lines of a table without its comments.
rows() { grep -v '^#' "$1" | grep -v '^[[:space:]]*$'; }

deb_of() { compgen -G "$cache/debs/${1}_*.deb" | head -n1 || true; }

fetch_package() {
  local name=$1 wanted=$2 deb version
  deb=$(deb_of "$name")
  if [ -z "$deb" ]; then
    echo "downloading $name" >&2
    (cd "$cache/debs" && apt-get download "$name" >/dev/null) \
      || die "apt-get download $name failed (run apt-get update first?)"
    deb=$(deb_of "$name")
    [ -n "$deb" ] || die "apt-get download $name left no .deb in $cache/debs"
  fi
  version=$(dpkg-deb -f "$deb" Version)
  [ "$version" = "$wanted" ] \
    || echo "fetch.sh: warning: $name is $version, the benchmark was measured on $wanted" >&2
  if [ ! -e "$cache/root/$name/.unpacked" ]; then
    rm -rf "${cache:?}/root/$name"
    mkdir -p "$cache/root/$name"
    dpkg-deb -x "$deb" "$cache/root/$name" || die "cannot unpack $deb"
    touch "$cache/root/$name/.unpacked"
  fi
  printf '%s\t%s\n' "$name" "$version" >>"$cache/packages-used.tsv.new"
}

# The path of the file to decode: a zip member is unpacked beside its archive.
source_file() {
  local package=$1 file=$2 root=$cache/root/$1
  if [[ $file == *.pk3:* ]]; then
    local archive=${file%%:*} member=${file#*:}
    local out=$root/unzipped/$member
    if [ ! -s "$out" ]; then
      mkdir -p "$root/unzipped"
      unzip -q -o "$root$archive" "$member" -d "$root/unzipped" || die "cannot unzip $member from $archive"
    fi
    echo "$out"
  else
    echo "$root$file"
  fi
}

# The RMS level in dB of full scale, from ffmpeg's astats.
rms_db() {
  ffmpeg -hide_banner -nostdin -nostats -i "$1" -af astats=measure_perchannel=none -f null - 2>&1 \
    | awk '/RMS level dB/ {v=$NF} END {print v}'
}

decode() {
  local src=$1 start=$2 length=$3 out=$4 input_format=()
  [[ $src == *.g722 ]] && input_format=(-f g722)
  [ -s "$src" ] || die "missing source file $src"
  # The length is cut after resampling, in frames, so that every excerpt
  # has exactly its length whatever the source's rate or seek granularity.
  ffmpeg -v error -nostdin -y "${input_format[@]}" -ss "$start" -i "$src" \
    -af "aresample=44100,atrim=end_sample=$((length * 44100))" -ac 2 -c:a pcm_s16le -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
    "$out.tmp.wav" || die "ffmpeg could not decode $src"
  # A plain header: "data" right after a 16-byte fmt chunk.
  [ "$(dd if="$out.tmp.wav" bs=1 skip=36 count=4 status=none)" = data ] \
    || die "$out: ffmpeg wrote a header other than the plain 44 bytes"
  mv "$out.tmp.wav" "$out"
}

rm -f "$cache/packages-used.tsv.new"
while IFS=$'\t' read -r name version; do
  fetch_package "$name" "$version"
done < <(rows "$here/packages.tsv")
mv "$cache/packages-used.tsv.new" "$cache/packages-used.tsv"

manifest=$cache/excerpts/manifest.tsv
printf '# name\tset\tkind\tRMS dBFS\n' >"$manifest.new"
while IFS=$'\t' read -r name set kind package file start length; do
  out=$cache/excerpts/$name.wav
  decode "$(source_file "$package" "$file")" "$start" "$length" "$out"
  printf '%s\t%s\t%s\t%s\n' "$name" "$set" "$kind" "$(rms_db "$out")" >>"$manifest.new"
done < <(rows "$here/excerpts.tsv")
mv "$manifest.new" "$manifest"
cat "$manifest"
# The decoded samples depend on ffmpeg's decoders as well as on the packages.
(cd "$cache/excerpts" && sha256sum --quiet -c "$here/excerpts.sha256" >&2) \
  || echo "fetch.sh: warning: some excerpts differ from the ones measured (excerpts.sha256)" >&2
echo "excerpts in $cache/excerpts" >&2
