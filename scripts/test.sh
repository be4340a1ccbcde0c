#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same under ASan and UBSan, a bounded fuzzing run of the
# model loader, the release archives (each unpacked and run), the Windows build under Wine and the browser
# build in headless Chromium. Exits non-zero on the first failure; ends with a count.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
passed=0
skipped=0

# Runs ctest in a build directory and adds its count of passed tests.
run_ctest() {
  local log
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure -j "$jobs" | tee "$log"
  passed=$(( passed + $(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1) ))
  # ctest counts a skipped test among the passed ones and lists it as "(Skipped)".
  local skips
  skips=$(grep -c '(Skipped)$' "$log" || true)
  passed=$(( passed - skips ))
  skipped=$(( skipped + skips ))
  rm -f "$log"
}

echo "== Linux build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOINT_LIGHTS_WARNINGS_AS_ERRORS=ON
cmake --build build -j "$jobs"
run_ctest build

echo "== Linux build and tests under ASan and UBSan"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPOINT_LIGHTS_SANITIZE=ON -DPOINT_LIGHTS_WARNINGS_AS_ERRORS=ON
cmake --build build-sanitize -j "$jobs"
run_ctest build-sanitize

echo "== Model loader fuzzing (bounded), with the release archives built beside it"
package_log=$(mktemp)
scripts/package.sh >"$package_log" 2>&1 &
package_pid=$!
scripts/fuzz-loader.sh
passed=$(( passed + 1 ))

echo "== Release archives (scripts/package.sh)"
wait "$package_pid" || { cat "$package_log"; exit 1; }
cat "$package_log"
rm -f "$package_log"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
archive_log=$(mktemp)
tests/package/linux_archive_test.sh "dist/point-lights-$version-linux-x86_64.tar.gz" build build/archive-test |
    tee "$archive_log"
passed=$(( passed + $(grep -c '^  ok: ' "$archive_log") ))
rm -f "$archive_log"

echo "== Windows build and tests under Wine"
windows_log=$(mktemp)
scripts/test-windows.sh build "dist/point-lights-$version-windows-x86_64.zip" | tee "$windows_log"
passed=$(( passed + $(grep -c '^  ok: ' "$windows_log") ))
rm -f "$windows_log"

echo "== Browser build and tests in headless Chromium"
web_log=$(mktemp)
scripts/test-web.sh build "dist/point-lights-$version-web.zip" | tee "$web_log"
passed=$(( passed + $(grep -c '^  ok: ' "$web_log") ))
rm -f "$web_log"

echo "tests: $passed passed, 0 failed, $skipped skipped"
