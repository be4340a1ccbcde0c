#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same under ASan and UBSan, a bounded fuzzing run of the
# model loader, the texture decoders and the shader containers, the release archives (each unpacked and run),
# the Windows build under Wine and the browser build in headless Chromium. Every part runs, also after one
# failed; each ends with its time (its build included) and its count, and the whole ends with
# "tests: N passed, N failed, N skipped" whatever the outcome (also when interrupted). Exits non-zero when
# anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
passed=0
failed=0
skipped=0
failed_parts=()
now_ms() { echo "$(( $(date +%s%N) / 1000000 ))"; }
seconds_since() { local ms=$(( $(now_ms) - $1 )); printf '%d.%d s' $(( ms / 1000 )) $(( ms % 1000 / 100 )); }

summary() {
  local code=$?
  if [ -n "${package_pid:-}" ]; then kill "$package_pid" 2>/dev/null; fi
  [ "${#failed_parts[@]}" -eq 0 ] || echo "failed parts: ${failed_parts[*]}"
  echo "tests: $passed passed, $failed failed, $skipped skipped"
  if [ "$failed" -gt 0 ] || [ "${#failed_parts[@]}" -gt 0 ]; then exit 1; fi
  exit "$code"
}
trap summary EXIT
trap 'echo "interrupted"; failed_parts+=("interrupted"); exit 130' INT TERM

# Builds in a directory and runs its ctest; adds its counts. A build that fails counts as one failure.
ctest_part() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null && cmake --build "$dir" -j "$jobs" || { failed=$(( failed + 1 )); return 1; }
  local log
  log=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" | tee "$log"
  local code=${PIPESTATUS[0]} total failures skips
  total=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  failures=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -n 1)
  # ctest counts a skipped test among the passed ones and lists it as "(Skipped)".
  skips=$(grep -c '(Skipped)$' "$log" || true)
  rm -f "$log"
  if [ -z "$total" ]; then
    failed=$(( failed + 1 ))
    return 1
  fi
  passed=$(( passed + total - failures - skips ))
  failed=$(( failed + failures ))
  skipped=$(( skipped + skips ))
  [ "$code" -eq 0 ] && [ "$failures" -eq 0 ]
}

# Runs a script that prints "  ok: ..." and "  FAILED: ..." per check; adds its counts. A script that fails
# with no failed check (its build, its set-up) counts as one failure.
checks_part() {
  local log code=0 oks fails
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  code=${PIPESTATUS[0]}
  oks=$(grep -c '^  ok: ' "$log" || true)
  fails=$(grep -c '^  FAILED: ' "$log" || true)
  rm -f "$log"
  passed=$(( passed + oks ))
  if [ "$code" -ne 0 ] && [ "$fails" -eq 0 ]; then fails=1; fi
  failed=$(( failed + fails ))
  [ "$code" -eq 0 ]
}

# part NAME COMMAND...: runs one part, then says how long it took and how it ended.
part() {
  local name=$1 started before_passed=$passed before_failed=$failed
  shift
  echo "== $name"
  started=$(now_ms)
  if "$@"; then
    echo "-- $name: passed ($(( passed - before_passed )) passed) in $(seconds_since "$started")"
  else
    failed_parts+=("$name")
    echo "-- $name: FAILED ($(( failed - before_failed )) failed, $(( passed - before_passed )) passed)" \
         "in $(seconds_since "$started")"
  fi
}

version=
# The release archives are built beside the fuzzing runs; their part waits for them.
package_pid=
package_log=$(mktemp)

part "Linux build and tests" ctest_part build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOINT_LIGHTS_WARNINGS_AS_ERRORS=ON
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt 2>/dev/null || true)
part "Linux build and tests under ASan and UBSan" ctest_part build-sanitize -DCMAKE_BUILD_TYPE=Debug \
  -DPOINT_LIGHTS_SANITIZE=ON -DPOINT_LIGHTS_WARNINGS_AS_ERRORS=ON
scripts/package.sh >"$package_log" 2>&1 &
package_pid=$!
part "Fuzzing of the loader, the texture decoders and the shader containers (bounded)" checks_part scripts/fuzz-loader.sh

# Waits for scripts/package.sh, then unpacks the Linux archive and runs it; the other two go to their parts.
archives_part() {
  local code=0
  wait "$package_pid" || code=$?
  package_pid=
  cat "$package_log"
  if [ "$code" -ne 0 ]; then
    echo "  FAILED: scripts/package.sh exited with $code"
    failed=$(( failed + 1 ))
    return 1
  fi
  checks_part tests/package/linux_archive_test.sh "dist/point-lights-$version-linux-x86_64.tar.gz" build \
    build/archive-test
}
part "Release archives (scripts/package.sh), the Linux one unpacked and run" archives_part
rm -f "$package_log"
part "Windows build and tests under Wine" checks_part scripts/test-windows.sh build \
  "dist/point-lights-$version-windows-x86_64.zip"
part "Browser build and tests in headless Chromium" checks_part scripts/test-web.sh build \
  "dist/point-lights-$version-web.zip"
