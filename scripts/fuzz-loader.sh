#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan), the model loader's, the texture decoders' and the
# shader containers' (DXBC and SPIR-V), and runs each over its seed corpus for a bounded time, one line per run ("  ok: ..." or "  FAILED: ..."), with
# libFuzzer's own output in build-fuzz/<target>.log (its end is printed on a failure). Exits non-zero when a
# fuzzer reports a crash, a sanitizer error, a leak, a timeout or running out of memory; the input that did it
# lands in build-fuzz/.
# Usage: scripts/fuzz-loader.sh [loader seconds] [image seconds] [shader seconds]   (default 60, 30 and 20 each)
# The shader seeds are the committed DXBC fixtures and, where a Linux build is in build/, its SPIR-V shaders.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
image_seconds="${2:-30}"
shader_seconds="${3:-20}"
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
  local name=$1 what=$2 limit=$3 corpus=$4 log="$build/$1.log" code=0 dict=tools/fuzz/$1.dict
  [ -f "$dict" ] || dict=""
  mkdir "$scratch/$name"
  "$build/${name}_fuzzer" -max_total_time="$limit" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    ${dict:+-dict="$dict"} -artifact_prefix="$build/$name-" -print_final_stats=1 "$scratch/$name" \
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
mkdir "$scratch/dxbc-seeds" "$scratch/spirv-seeds"
cp tests/windows/fixtures/*.dxbc "$scratch/dxbc-seeds/"
for seed in build/bin/*.vso build/bin/*.pso build/tests/linux/spirv_fixtures/*.spv; do
  [ -f "$seed" ] && cp "$seed" "$scratch/spirv-seeds/"
done
fuzz dxbc "DXBC shader containers" "$shader_seconds" "$scratch/dxbc-seeds"
fuzz spirv "SPIR-V shader containers" "$shader_seconds" "$scratch/spirv-seeds"
exit "$status"
