#!/usr/bin/env bash
# The whole demo, headless, where its names lead somewhere unexpected: FIFOs named as its shaders, model
# and log, links named as its log and a capture, and a file size limit standing for a full disk. Each run
# ends by itself with 0, leaves what the links point at untouched and says in the log or on stderr what it
# could not do.
set -euo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
data_dir=$(dirname "$program")
preload=()
if [ -n "${POINT_LIGHTS_DEMO_PRELOAD:-}" ]; then  # sanitizer builds: see tests/CMakeLists.txt
  preload=(env "LD_PRELOAD=$POINT_LIGHTS_DEMO_PRELOAD" ASAN_OPTIONS=verify_asan_link_order=0)
fi
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A fresh working directory with the demo's data files; prints its path.
fresh() {
  local dir=$scratch/$1
  mkdir -p "$dir"
  cp "$data_dir"/*.vso "$data_dir"/*.pso "$data_dir"/*.mqo "$dir"/
  echo "$dir"
}

# Runs the demo in DIR for three frames, with what follows as extra environment. With
# file_limit set (in 1024-byte blocks), files may not grow past it: writes then fail as on a full disk
# (SIGXFSZ ignored, a write reports EFBIG instead).
file_limit=unlimited
run() {
  local dir=$1
  shift
  # NOTE: stderr goes through a pipe, which the limit does not apply to. A FIFO that blocked the demo would
  # hang it; the timeout turns that into a failure.
  ( (cd "$dir" && trap '' XFSZ && ulimit -f "$file_limit" &&
     exec env PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=3 "$@" "${preload[@]}" timeout 60 "$program") 2>&1 ||
    echo "exit code $?" ) | cat >"$dir/stderr.txt"
  if grep -q "exit code [0-9]*$" "$dir/stderr.txt"; then fail "$dir: expected exit code 0: $(cat "$dir/stderr.txt")"; fi
}

expect_in() {
  grep -qF -- "$2" "$1" || fail "$1 lacks: $2"
}

echo "precious" > "$scratch/outside.txt"

dir=$(fresh fifos)
for name in NormalMesh_PointLight6_PhongVS.vso NormalMesh_PointLight6_PhongPS.pso NormalBox.mqo; do
  rm "$dir/$name"
  mkfifo "$dir/$name"
done
run "$dir"
expect_in "$dir/Log.txt" 'Load vertex shader "NormalMesh_PointLight6_PhongVS.vso" failed: not a regular file'
expect_in "$dir/Log.txt" 'Load pixel shader "NormalMesh_PointLight6_PhongPS.pso" failed: not a regular file'
expect_in "$dir/Log.txt" 'Load model "NormalBox.mqo" failed: not a regular file'
expect_in "$dir/Log.txt" "Shut down after 3 frames presented"

dir=$(fresh fifo-log)
mkfifo "$dir/Log.txt"
run "$dir"
expect_in "$dir/stderr.txt" "cannot create Log.txt; running without a log (not a regular file)"
[ -p "$dir/Log.txt" ] || fail "the FIFO named Log.txt was replaced"

dir=$(fresh links)
ln -s "$scratch/outside.txt" "$dir/Log.txt"
mkdir "$dir/frames"
ln -s "$scratch/outside.txt" "$dir/frames/frame-000002.png"
run "$dir" PLATFORM_CAPTURE_DIR=frames PLATFORM_CAPTURE_FRAMES=2
[ "$(cat "$scratch/outside.txt")" = "precious" ] || fail "a link's target was written: $(head -c 200 "$scratch/outside.txt")"
[ -f "$dir/Log.txt" ] && [ ! -L "$dir/Log.txt" ] || fail "Log.txt is not a file of its own"
[ -f "$dir/frames/frame-000002.png" ] && [ ! -L "$dir/frames/frame-000002.png" ] || fail "the capture is not a file of its own"
expect_in "$dir/Log.txt" "Captured frames/frame-000002.png"

dir=$(fresh full-capture)
file_limit=4  # room for the log, not for a frame
run "$dir" PLATFORM_CAPTURE_DIR=frames PLATFORM_CAPTURE_FRAMES=1
expect_in "$dir/Log.txt" "Capture failed: frames/frame-000001.png: cannot write the file: File too large"
[ ! -e "$dir/frames/frame-000001.png" ] || fail "a truncated capture was left behind"

dir=$(fresh full-log)
file_limit=0
run "$dir"
expect_in "$dir/stderr.txt" "Point Lights: cannot write Log.txt (cannot write the file: File too large); the rest of the log is lost"
[ "$(grep -c "cannot write Log.txt" "$dir/stderr.txt")" -eq 1 ] || fail "the lost log is not said exactly once"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "hostile files run passed"
