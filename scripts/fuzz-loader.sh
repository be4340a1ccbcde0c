#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan), the model loader's and the texture decoders', and
# runs each over its seed corpus for a bounded time, one line per run ("  ok: ..." or "  FAILED: ..."), with
# libFuzzer's own output in build-fuzz/<target>.log (its end is printed on a failure). Exits non-zero when a
# fuzzer reports a crash, a sanitizer error, a leak, a timeout or running out of memory; the input that did it
# lands in build-fuzz/.
# Usage: scripts/fuzz-loader.sh [loader seconds] [image seconds]   (default 60 and 30)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
image_seconds="${2:-30}"
build=build-fuzz

cmake -S tools/fuzz -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# New inputs go to scratch folders; the committed seeds stay as they are.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# fuzz NAME WHAT SECONDS CORPUS: one run, said in one line.
fuzz() {
  local name=$1 what=$2 limit=$3 corpus=$4 log="$build/$1.log" code=0
  mkdir "$scratch/$name"
  "$build/${name}_fuzzer" -max_total_time="$limit" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict="tools/fuzz/$name.dict" -artifact_prefix="$build/$name-" -print_final_stats=1 "$scratch/$name" \
    "$corpus" >"$log" 2>&1 || code=$?
  local runs coverage
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  coverage=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  if [ "$code" -eq 0 ]; then
    echo "  ok: $what fuzzed for $limit s: ${runs:-?} inputs, ${coverage:-?} coverage points, nothing found"
  else
    echo "  FAILED: $what: libFuzzer exited with $code after ${runs:-?} inputs; its log is $log, which ends:"
    tail -n 40 "$log" | sed 's/^/    /'
    status=1
  fi
}
fuzz mqo "model loader" "$seconds" tools/fuzz/corpus
fuzz image "texture decoders" "$image_seconds" tools/fuzz/image_corpus
exit "$status"
