#!/usr/bin/env bash
# Runs the demo program given (scripts/run.sh passes build/bin/point_lights) in the working folder, where its
# data files are. With a display it opens its window. Without one, or with PLATFORM_HEADLESS=1, it runs
# headless and writes frames as PNG files, and says so; the diagnostic variables the caller set stand, and only
# those left unset get defaults here (300 frames, six of them captured into ./frames).
# Usage: run-demo.sh PROGRAM
set -euo pipefail
program=$1
if [ -z "${PLATFORM_HEADLESS:-}" ] && [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi
if [ -n "${PLATFORM_HEADLESS:-}" ]; then
  why="PLATFORM_HEADLESS=$PLATFORM_HEADLESS"
else
  why="No display"
  export PLATFORM_HEADLESS=1
fi
export PLATFORM_MAX_FRAMES=${PLATFORM_MAX_FRAMES:-300}
if [ -z "${PLATFORM_CAPTURE_DIR:-}${PLATFORM_CAPTURE_FRAMES:-}" ]; then
  export PLATFORM_CAPTURE_DIR="$PWD/frames" PLATFORM_CAPTURE_FRAMES=1,60,120,180,240,300
fi
echo "$why: running headless for PLATFORM_MAX_FRAMES=$PLATFORM_MAX_FRAMES frames."
status=0
"$program" || status=$?
if [ -n "${PLATFORM_CAPTURE_DIR:-}" ]; then
  echo "Frames written to $PLATFORM_CAPTURE_DIR; the platform's log is $PWD/Log.txt"
else
  echo "The platform's log is $PWD/Log.txt"
fi
exit "$status"
