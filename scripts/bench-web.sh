#!/usr/bin/env bash
# Builds the browser version from nothing into build-bench-web/ (timed), then prints its sizes, frame rate and
# frame time in headless Chromium on SwiftShader. Prints figures; asserts nothing.
# Usage: scripts/bench-web.sh [SECONDS_PER_FIGURE]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench-web
rm -rf "$build"
started=$(date +%s%N)
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
echo "Build from nothing (configure and build, -j $(nproc)): $(( ($(date +%s%N) - started) / 1000000 )) ms"
/usr/bin/python3 bench/web/web_bench.py "$build/bin" "${1:-5}"
