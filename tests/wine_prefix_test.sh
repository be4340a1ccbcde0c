#!/usr/bin/env bash
# The Wine prefix script (shaders/wine_prefix.cmake) with stand-ins for wineboot and wineserver: a first start
# that fails leaves no half-made prefix behind and is made once more; two failures stop the build with a
# message and no ready mark. Usage: wine_prefix_test.sh REPO WORK_DIR [CMAKE]
set -uo pipefail
repo=$1
work=$2
cmake=${3:-cmake}
rm -rf "$work"
mkdir -p "$work/bin"
failed=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi; }

# wineboot stand-in: fails its first FAILS starts; each start notes what it found in the prefix.
cat >"$work/bin/wineboot" <<'STANDIN'
#!/bin/sh
count=$(cat "$WORK/starts" 2>/dev/null || echo 0)
echo $((count + 1)) >"$WORK/starts"
[ -e "$WINEPREFIX/half-made" ] && echo "leftover" >>"$WORK/found"
mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/half-made"
[ "$count" -ge "$FAILS" ]
STANDIN
printf '#!/bin/sh\necho "$WINEPREFIX" >>"$WORK/servers_ended"\n' >"$work/bin/wineserver"
chmod +x "$work/bin/wineboot" "$work/bin/wineserver"

run() {  # $1 failures before a start succeeds; prints the script's output into $work/out
    rm -rf "$work/prefix" "$work/starts" "$work/found" "$work/servers_ended"
    WORK=$work FAILS=$1 "$cmake" -DWINEBOOT="$work/bin/wineboot" -DWINESERVER="$work/bin/wineserver" \
        -DPREFIX="$work/prefix" -DREADY="$work/prefix/.ready" -P "$repo/shaders/wine_prefix.cmake" >"$work/out" 2>&1
}

run 0; status=$?
check "a start that works: exit 0, one start, the prefix marked ready" \
    '[ $status -eq 0 ] && [ "$(cat "$work/starts")" = 1 ] && [ -e "$work/prefix/.ready" ]'
run 1; status=$?
check "a first start that fails: made again in an emptied prefix after its server ends, then marked ready" \
    '[ $status -eq 0 ] && [ "$(cat "$work/starts")" = 2 ] && [ ! -e "$work/found" ] &&
     [ "$(cat "$work/servers_ended")" = "$work/prefix" ] && [ -e "$work/prefix/.ready" ]'
check "the failed start is named in the output" 'grep -q "wineboot -i failed" "$work/out"'
run 2; status=$?
check "two failed starts: the script fails, says why, and leaves no prefix" \
    '[ $status -ne 0 ] && [ "$(cat "$work/starts")" = 2 ] && [ ! -e "$work/prefix" ] &&
     grep -q "failed twice" "$work/out"'
exit $failed
