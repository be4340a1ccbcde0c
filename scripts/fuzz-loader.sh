#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan), the model loader's and the texture decoders', and
# runs each over its seed corpus for a bounded time. Exits non-zero when a fuzzer reports a crash, a
# sanitizer error, a leak, a timeout or running out of memory; the input that did it lands in build-fuzz/.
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
mkdir "$scratch/mqo" "$scratch/image"
echo "-- model loader, ${seconds} s"
"$build/mqo_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict=tools/fuzz/mqo.dict -artifact_prefix="$build/mqo-" -print_final_stats=1 "$scratch/mqo" tools/fuzz/corpus
echo "-- texture decoders, ${image_seconds} s"
"$build/image_fuzzer" -max_total_time="$image_seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict=tools/fuzz/image.dict -artifact_prefix="$build/image-" -print_final_stats=1 "$scratch/image" \
  tools/fuzz/image_corpus
