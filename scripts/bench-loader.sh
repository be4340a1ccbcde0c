#!/usr/bin/env bash
# Builds and runs the model loader benchmark (release build in build-bench): parse throughput and peak heap
# on a generated ~500k-face model and on each fixture present. Prints figures; asserts nothing.
# Usage: scripts/bench-loader.sh [grid size n, default 501 (2 (n-1)^2 faces)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target mqo_loader_bench >/dev/null
"$build/bench-bin/mqo_loader_bench" "$@"
