#!/usr/bin/env bash
# Checks a finished run of device_conformance in DIR: each frame of its table (conformance_cases.txt) against
# the reference renderer's evaluation of the grid of that frame's model (reference_check shading), and the log:
# the pair that cannot draw said once, nothing else failed. Prints one line per check; exits 1 when one fails.
# Usage: check_conformance.sh DIR REFERENCE_CHECK [LABEL]
set -uo pipefail
dir=$1
reference_check=$2
label=${3:-conformance}
status=0
pass() { printf '  ok: %s: %s\n' "$label" "$*"; }
fail() { printf '  FAIL: %s: %s\n' "$label" "$*"; status=1; }

[ -s "$dir/conformance_cases.txt" ] || { fail "no table of cases in $dir"; exit 1; }
while read -r frame model name; do
    image=$dir/frames/frame-$(printf %06d "$frame").png
    if [ ! -f "$image" ]; then
        fail "$name (frame $frame): not captured"
    elif result=$("$reference_check" shading "$dir/$model" "$frame" "$image" 2>&1); then
        pass "$name (frame $frame): $result"
    else
        fail "$name (frame $frame): $result"
    fi
done <"$dir/conformance_cases.txt"

log=$dir/Log.txt
refusals=$(grep -c "the shader pair cannot draw" "$log" 2>/dev/null || true)
if [ "$refusals" = 1 ]; then
    pass "the pair that cannot draw is reported once"
else
    fail "the pair that cannot draw is reported $refusals times, not once"
fi
if failed=$(grep -i "failed" "$log" 2>/dev/null); then
    fail "the log has a failure: $failed"
else
    pass "nothing else failed"
fi
exit "$status"
