#!/usr/bin/env bash
# The whole demo, headless, from a scratch working directory: three frames, exit code 0, and a log that says
# every load succeeded and the run ended normally.
# Usage: headless_run.sh PROGRAM [no-device]
#   no-device: a build without a graphics API (and so without shader files): the loads are refused with
#   the reason, the frames are black and the run still ends normally.
set -euo pipefail
program=$1
expect=${2:-device}
data=$(dirname "$program")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
files=(NormalMesh_PointLight6_PhongVS.vso NormalMesh_PointLight6_PhongPS.pso NormalBox.mqo)
[ "$expect" = device ] || files=(NormalBox.mqo)
for name in "${files[@]}"; do
  cp "$data/$name" "$scratch/"
done
cd "$scratch"
echo "stale" > Log.txt
preload=()
if [ -n "${POINT_LIGHTS_DEMO_PRELOAD:-}" ]; then  # sanitizer builds: see tests/CMakeLists.txt
  preload=(env "LD_PRELOAD=$POINT_LIGHTS_DEMO_PRELOAD" ASAN_OPTIONS=verify_asan_link_order=0)
fi
status=0
PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=3 "${preload[@]}" "$program" || status=$?
cat Log.txt
[ "$status" -eq 0 ] || { echo "exit code $status, expected 0"; exit 1; }
grep -q "stale" Log.txt && { echo "Log.txt was not recreated"; exit 1; }
if [ "$expect" = device ]; then
  grep -q "failed" Log.txt && { echo "Log.txt reports a failure"; exit 1; }
  # Each load's line names the file, then what it loaded: a colon straight after the closing quote.
  loads=("Load vertex shader \"NormalMesh_PointLight6_PhongVS.vso\": "
         "Load pixel shader \"NormalMesh_PointLight6_PhongPS.pso\": " "Load model \"NormalBox.mqo\": ")
else
  loads=("Load vertex shader \"NormalMesh_PointLight6_PhongVS.vso\" failed: "
         "Load pixel shader \"NormalMesh_PointLight6_PhongPS.pso\" failed: "
         "Load model \"NormalBox.mqo\" failed: no graphics device")
fi
for line in "Diagnostics: PLATFORM_HEADLESS=1" "Initialised: 640x480" "${loads[@]}" \
            "Shut down after 3 frames presented"; do
  grep -qF -- "$line" Log.txt || { echo "Log.txt lacks: $line"; exit 1; }
done
echo "headless run passed"
