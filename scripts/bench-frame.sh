#!/usr/bin/env bash
# Builds and runs the frame benchmark headless on lavapipe, with the settings its figures are quoted for.
# Usage: scripts/bench-frame.sh [BUILD_DIR]   (default: build). Prints figures; asserts nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target frame_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$build/system_paths.env"
cd "$work"  # the platform writes Log.txt here
VK_ICD_FILENAMES=$POINT_LIGHTS_LAVAPIPE_ICD LP_NUM_THREADS=4 PLATFORM_HEADLESS=1 \
  PLATFORM_NO_VSYNC=1 "$OLDPWD/$build/bench-bin/frame_bench"
