#!/usr/bin/env bash
# Builds the browser version with Emscripten into build-web/ and tests it in headless Chromium
# (tests/web/web_test.py), against the frames of the Linux build.
# Usage: scripts/test-web.sh [LINUX_BUILD_DIR] [WEB_ARCHIVE]   (default: build, as scripts/test.sh leaves it; the
#        release archive of scripts/package.sh, when given, is unpacked and driven too)
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}
jobs=$(nproc)
now_ms() { echo "$(( $(date +%s%N) / 1000000 ))"; }
started=$(now_ms)

emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DPOINT_LIGHTS_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-web -j "$jobs"
# A program of one's own on the platform, through add_subdirectory (tests/outside_project/program).
emcmake cmake -S tests/outside_project/program -B build-web/outside-project -DCMAKE_BUILD_TYPE=Release \
    -DPOINT_LIGHTS_SOURCE="$PWD" -DPOINT_LIGHTS_MODEL="$PWD/assets/NormalBox.mqo" >/dev/null
cmake --build build-web/outside-project -j "$jobs"
built=$(now_ms)
if [ ! -e "$linux_build/CMakeCache.txt" ]; then
    cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$linux_build" -j "$jobs" --target point_lights frame_compare reference_check
echo "Browser build $(( built - started )) ms"

set -a
. "$linux_build/system_paths.env"
set +a
work=build-web/web-tests
status=0
/usr/bin/python3 tests/web/web_test.py build-web/bin "$linux_build/bin" "$linux_build/test-bin/frame_compare" \
    "$linux_build/test-bin/reference_check" \
    tests/windows/fixtures/checksum_tails_vs.dxbc "$work" "${2:+$(realpath "$2")}" build-web/outside-project/bin ||
    status=$?
# The browser build from a source tree in a folder whose name has a space (the link options quote their
# paths): a copy of the tree's files, the program only.
spaced_started=$(now_ms)
spaced=$(mktemp -d)
mkdir -p "$spaced/point lights"
if git ls-files -z | xargs -0 cp --parents -t "$spaced/point lights" &&
   emcmake cmake -S "$spaced/point lights" -B "$spaced/point lights/build-web" -DCMAKE_BUILD_TYPE=Release \
       >"$spaced/build.log" 2>&1 &&
   cmake --build "$spaced/point lights/build-web" -j "$jobs" --target point_lights >>"$spaced/build.log" 2>&1 &&
   [ -s "$spaced/point lights/build-web/bin/point_lights.wasm" ]; then
    echo "  ok: the browser build in a folder named with a space ($(( $(now_ms) - spaced_started )) ms)"
else
    echo "  FAILED: the browser build in a folder named with a space: $(grep -m3 -i 'error' "$spaced/build.log")"
    status=1
fi
rm -rf "$spaced"
echo "Browser part took $(( $(now_ms) - started )) ms in all"
if [ "$status" -eq 0 ]; then rm -rf "$work"; fi
exit "$status"
