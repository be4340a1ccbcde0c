#!/usr/bin/env bash
# Builds the demo and runs it from build/bin, where its data files are (scripts/run-demo.sh): in its window,
# or without a display headless, writing frames as PNG files. Diagnostic variables set by the caller stand.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h|--help)
    echo "Usage: scripts/run.sh   (no arguments; diagnostic variables such as PLATFORM_HEADLESS=1 in the environment)"
    echo "Builds the Linux version into build/ and runs it from build/bin."
    echo
    exec scripts/run-demo.sh --help ;;
  "") ;;
  *) echo "run.sh takes no arguments (scripts/run.sh --help)" >&2; exit 2 ;;
esac

# A build/ made for another system cannot give the Linux program: say which it is rather than fail in it.
cache=build/CMakeCache.txt
if [ -f "$cache" ]; then
  other=
  if grep -q '^CMAKE_TOOLCHAIN_FILE:.*[Ee]mscripten' "$cache" || grep -q '^EMSCRIPTEN:BOOL=1' "$cache"; then
    other="the browser version (Emscripten): serve it with scripts/serve-web.sh, which builds into build-web/"
  elif grep -q '^CMAKE_TOOLCHAIN_FILE:.*mingw' "$cache" || grep -q '^CMAKE_SYSTEM_NAME:.*=Windows' "$cache"; then
    other="the Windows version (mingw-w64): scripts/test-windows.sh builds it into build-windows/"
  elif grep -q '^POINT_LIGHTS_BACKEND:.*=null$' "$cache"; then
    other="a build without a window or graphics device (POINT_LIGHTS_BACKEND=null), which draws black frames only"
  fi
  if [ -n "$other" ]; then
    echo "run.sh: build/ holds $other." >&2
    echo "Move it away or delete it (rm -rf build) and run scripts/run.sh again to build the Linux version there." >&2
    exit 2
  fi
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target point_lights
cd build/bin
exec ../../scripts/run-demo.sh ./point_lights
