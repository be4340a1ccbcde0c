#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same under ASan and UBSan, and the Windows build under
# Wine where its script exists. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== Linux build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Linux build and tests under ASan and UBSan"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPOINT_LIGHTS_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

if [ -x scripts/fuzz-loader.sh ]; then
  echo "== Model loader fuzzing (bounded)"
  scripts/fuzz-loader.sh
fi

if [ -x scripts/test-windows.sh ]; then
  echo "== Windows build and tests under Wine"
  scripts/test-windows.sh
fi
