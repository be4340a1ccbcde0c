#!/usr/bin/env bash
# Builds the model loader's libFuzzer target with clang (ASan + UBSan) and runs it over the seed corpus for
# a bounded time. Exits non-zero when the fuzzer reports a crash, a sanitizer error, a leak, a timeout or
# running out of memory; the input that did it lands in build-fuzz/.
# Usage: scripts/fuzz-loader.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz

cmake -S tools/fuzz -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# New inputs go to a scratch folder; the committed seeds stay as they are.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/mqo_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict=tools/fuzz/mqo.dict -artifact_prefix="$build/" -print_final_stats=1 "$scratch" tools/fuzz/corpus
