#!/usr/bin/env bash
# A long windowed run of the demo on a private Xvfb: the frame rate it holds and its memory over time.
# Usage: bench/frame/soak.sh BUILD_DIR [SECONDS]   (default 600). Prints figures; asserts nothing.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
seconds=${2:-600}
work=$(mktemp -d)
trap 'kill "$demo" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for f in point_lights NormalMesh_PointLight6_PhongVS.vso NormalMesh_PointLight6_PhongPS.pso NormalBox.mqo; do
  ln -s "$build/bin/$f" "$work/$f"
done

Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
. "$build/system_paths.env"
export VK_ICD_FILENAMES=${VK_ICD_FILENAMES:-$POINT_LIGHTS_LAVAPIPE_ICD}

cd "$work"
./point_lights &
demo=$!
echo "soak: ${seconds} s on display $DISPLAY, RSS sampled every 30 s"
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
  sleep 30
  elapsed=$((elapsed + 30))
  kill -0 "$demo" 2>/dev/null || { echo "soak: the demo ended early"; exit 1; }
  echo "  t=${elapsed}s RSS $(awk '/VmRSS/ {print $2, $3}' /proc/$demo/status)"
done
xdotool keydown Escape; sleep 0.1; xdotool keyup Escape
code=0; wait "$demo" || code=$?
frames=$(sed -n 's/.*Shut down after \([0-9]*\) frames presented.*/\1/p' Log.txt)
# From the log's own clock: the first frame follows initialisation; Escape lands within a frame of the end.
first=$(awk '/Initialised/ {print $1; exit}' Log.txt)
last=$(awk '/Shut down/ {print $1; exit}' Log.txt)
awk -v f="$frames" -v s="$first" -v e="$last" -v c="$code" \
  'BEGIN { printf "soak: exit code %d, %d frames in %.1f s: %.2f frames per second\n", c, f, (e - s) / 1000, f * 1000 / (e - s) }'
