#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 into build-windows/ and tests it under Wine
# (tests/windows/wine_tests.sh), against the frames of the Linux build.
# Usage: scripts/test-windows.sh [LINUX_BUILD_DIR] [WINDOWS_ARCHIVE]   (default: build, as scripts/test.sh
#        leaves it; the release archive of scripts/package.sh, when given, is unpacked and run too)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=${1:-build}
jobs=$(nproc)
now_ms() { echo "$(( $(date +%s%N) / 1000000 ))"; }
started=$(now_ms)

# The run's own Wine prefix, made while the build runs.
work=$root/build-windows/wine-tests
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix
(WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >"$work/wineboot.log" 2>&1 &&
    touch "$WINEPREFIX/.point_lights_ready") &
prefix_pid=$!
# Should the build fail, the half-made prefix's processes go too (the tests end their wineserver themselves).
trap 'if kill -0 "$prefix_pid" 2>/dev/null; then kill "$prefix_pid"; wait "$prefix_pid"; wineserver -k; fi' EXIT

toolchain=()
[ -e build-windows/CMakeCache.txt ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -S . -B build-windows "${toolchain[@]}" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOINT_LIGHTS_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-windows -j "$jobs"
# A program of one's own on the platform, through add_subdirectory (tests/outside_project/program), its shaders
# compiled in the build's Wine prefix.
cmake -S tests/outside_project/program -B build-windows/outside-project \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DPOINT_LIGHTS_SOURCE="$root" -DPOINT_LIGHTS_MODEL="$root/assets/NormalBox.mqo" \
    -DPOINT_LIGHTS_WINEPREFIX="$root/build-windows/wineprefix" >/dev/null
cmake --build build-windows/outside-project -j "$jobs"
if [ ! -e "$linux_build/CMakeCache.txt" ]; then
    cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$linux_build" -j "$jobs" --target point_lights frame_compare reference_check
built=$(now_ms)
wait "$prefix_pid" || { echo "wineboot failed: $(tail -5 "$work/wineboot.log")"; exit 1; }
prefix_done=$(now_ms)
echo "Windows build $(( built - started )) ms; fresh Wine prefix ready $(( prefix_done - started )) ms after start"

status=0
tests/windows/wine_tests.sh build-windows/bin "$linux_build/bin" "$linux_build/test-bin/frame_compare" \
    "$linux_build/test-bin/reference_check" "$work" "${2:+$(realpath "$2")}" build-windows/outside-project/bin ||
    status=$?
echo "Windows part took $(( $(now_ms) - started )) ms in all"
if [ "$status" -eq 0 ]; then rm -rf "$work"; fi
exit "$status"
