#!/usr/bin/env bash
# Builds the demo and runs it from build/bin. With no display it runs headless for a few seconds and writes
# frames as PNG files instead.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target point_lights
cd build/bin
if [ -n "${DISPLAY:-}" ] && [ "${PLATFORM_HEADLESS:-0}" != "1" ]; then
  exec ./point_lights
fi
frames="$PWD/frames"
echo "No display: running headless for 5 seconds (300 frames)."
PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=300 PLATFORM_CAPTURE_DIR="$frames" \
  PLATFORM_CAPTURE_FRAMES=1,60,120,180,240,300 ./point_lights
echo "Frames written to $frames; the platform's log is $PWD/Log.txt"
