#!/usr/bin/env bash
# Runs device_conformance headless in a folder of its own with the data files of BIN_DIR, captures each of its
# frames, and checks them (check_conformance.sh). The Vulkan driver is the environment's (VK_ICD_FILENAMES).
# Usage: run_conformance.sh PROGRAM BIN_DIR REFERENCE_CHECK LABEL
set -euo pipefail
program=$1
bin=$2
reference_check=$3
label=$4
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$bin"/*.vso "$bin"/*.pso "$bin"/*.mqo "$dir"/
# The full pair's vertex shader writes locations 0 to 3 only, less than the demo's pixel shader reads.
cp "$bin/FullLighting_PhongVS.vso" "$dir/conformance_mismatched_vs.vso"
status=0
preload=()
# Sanitizer builds: the driver stays mapped, so that LeakSanitizer tells its allocations from ours.
[ -n "${POINT_LIGHTS_DEMO_PRELOAD:-}" ] &&
    preload=(LD_PRELOAD="$POINT_LIGHTS_DEMO_PRELOAD" ASAN_OPTIONS=verify_asan_link_order=0)
(cd "$dir" && env "${preload[@]}" PLATFORM_HEADLESS=1 PLATFORM_CAPTURE_DIR="$dir/frames" PLATFORM_CAPTURE_FRAMES=1,2,3,4,5,6,7 \
    timeout 120 "$program") >"$dir/output.txt" 2>&1 || status=$?
if [ "$status" != 0 ]; then
    echo "device_conformance ended with $status:"
    cat "$dir/output.txt" "$dir/Log.txt" 2>/dev/null
    exit 1
fi
"$here/check_conformance.sh" "$dir" "$reference_check" "$label"
