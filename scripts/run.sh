#!/usr/bin/env bash
# Builds the demo and runs it from build/bin, where its data files are (scripts/run-demo.sh): in its window,
# or without a display headless, writing frames as PNG files. Diagnostic variables set by the caller stand.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target point_lights
cd build/bin
exec ../../scripts/run-demo.sh ./point_lights
