#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan), the model loader's, the texture decoders' and the
# shader containers' (DXBC and SPIR-V), and runs each over its seed corpus for a bounded time. Exits non-zero when a fuzzer reports a crash, a
# sanitizer error, a leak, a timeout or running out of memory; the input that did it lands in build-fuzz/.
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
mkdir "$scratch/mqo" "$scratch/image" "$scratch/dxbc" "$scratch/spirv" "$scratch/dxbc-seeds" "$scratch/spirv-seeds"
cp tests/windows/fixtures/*.dxbc "$scratch/dxbc-seeds/"
for seed in build/bin/*.vso build/bin/*.pso build/tests/linux/spirv_fixtures/*.spv; do
  [ -f "$seed" ] && cp "$seed" "$scratch/spirv-seeds/"
done
echo "-- model loader, ${seconds} s"
"$build/mqo_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict=tools/fuzz/mqo.dict -artifact_prefix="$build/mqo-" -print_final_stats=1 "$scratch/mqo" tools/fuzz/corpus
echo "-- texture decoders, ${image_seconds} s"
"$build/image_fuzzer" -max_total_time="$image_seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict=tools/fuzz/image.dict -artifact_prefix="$build/image-" -print_final_stats=1 "$scratch/image" \
  tools/fuzz/image_corpus
for format in dxbc spirv; do
  echo "-- ${format} shader containers, ${shader_seconds} s"
  "$build/${format}_fuzzer" -max_total_time="$shader_seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$build/${format}-" -print_final_stats=1 "$scratch/$format" "$scratch/${format}-seeds"
done
