#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each one in turn.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS (default 60) is the time given to each target; FUZZ_RUNS=N runs N
# inputs per target instead. TARGET is header_fuzzer or pass_fuzzer (default
# both). The seeds are written anew from the test fixtures' shapes into
# build-fuzz/seeds/; what the fuzzer finds grows build-fuzz/corpus/. A crash,
# leak or sanitizer report leaves its input in build-fuzz/artifacts/, its log
# in build-fuzz/logs/, and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(header_fuzzer pass_fuzzer)
build=build-fuzz

# clang with the libFuzzer and sanitizer runtimes, installed when missing.
packages=(clang-14 libclang-rt-14-dev cmake make)
scripts/install_packages.sh "${packages[@]}"

CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTELO_FUZZ=ON -DVANTELO_BUILD_UI=OFF -DVANTELO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target make_fuzz_seeds "${targets[@]}"

rm -rf "$build/seeds"
"$build/fuzz/make_fuzz_seeds" "$build/seeds/header_fuzzer" "$build/seeds/pass_fuzzer"

declare -A max_len=([header_fuzzer]=4096 [pass_fuzzer]=4096)
if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); else limit=(-max_total_time="$seconds"); fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  log=$build/logs/$target.log
  mkdir -p "$corpus" "$build/artifacts" "$build/logs"
  start=$(date +%s)
  if "$build/fuzz/$target" "${limit[@]}" -max_len="${max_len[$target]}" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$corpus" "$build/seeds/$target" >"$log" 2>&1; then
    result=clean
  else
    result="FAILED (see $log)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$target: ${runs:-?} executions in $(($(date +%s) - start)) s, $result"
done
exit "$status"
