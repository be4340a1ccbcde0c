#!/usr/bin/env bash
# Runs the demo program given (scripts/run.sh passes build/bin/point_lights) in the working folder, where its
# data files are. With a display it opens its window. Without one (DISPLAY unset, or a display that cannot be
# opened), or with PLATFORM_HEADLESS=1, it runs headless and writes frames as PNG files, and says so; the
# diagnostic variables the caller set stand, and only those left unset get defaults here (300 frames, six of
# them captured into ./frames, which starts empty). Afterwards it says which frames were written and where
# the log is.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: run-demo.sh PROGRAM
Runs PROGRAM (the demo) in the working folder, where its data files are: in its window where there is a
display, else headless for PLATFORM_MAX_FRAMES frames (300), writing frames as PNG files (into ./frames:
1,60,120,180,240,300, unless PLATFORM_CAPTURE_DIR or PLATFORM_CAPTURE_FRAMES is set). PLATFORM_HEADLESS=1
runs headless with a display too; PLATFORM_HEADLESS=0 asks for the window.
EOF
}
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  "") usage >&2; exit 2 ;;
esac
program=$1
log="$PWD/Log.txt"

# The program's own readings of the values (it notes a bad one in its log and ignores it), said here first.
headless=${PLATFORM_HEADLESS-}
if [ -n "${PLATFORM_HEADLESS+set}" ] && [ "$headless" != 0 ] && [ "$headless" != 1 ]; then
  echo "PLATFORM_HEADLESS=$headless is neither 0 nor 1: the program ignores it" >&2
  headless=
fi
if [ -n "${PLATFORM_MAX_FRAMES+set}" ] && ! [[ "$PLATFORM_MAX_FRAMES" =~ ^0*[1-9][0-9]{0,11}$ ]]; then
  echo "run-demo.sh: PLATFORM_MAX_FRAMES=$PLATFORM_MAX_FRAMES is not a frame count (a whole number from 1 to" \
       "999999999999); nothing was run" >&2
  exit 2
fi

capture_default=
run_headless() {
  echo "$1: running headless for PLATFORM_MAX_FRAMES=${PLATFORM_MAX_FRAMES:-300} frames."
  export PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=${PLATFORM_MAX_FRAMES:-300}
  if [ -z "${PLATFORM_CAPTURE_DIR+set}${PLATFORM_CAPTURE_FRAMES+set}" ]; then
    export PLATFORM_CAPTURE_DIR="$PWD/frames" PLATFORM_CAPTURE_FRAMES=1,60,120,180,240,300
    capture_default=1
    # Frames of earlier runs would read as this run's.
    rm -rf "$PLATFORM_CAPTURE_DIR"
  fi
}

# What this run wrote into the capture folder (frames of earlier runs there are older than the marker).
report_frames() {
  local dir=${PLATFORM_CAPTURE_DIR-} frames
  if [ -z "${PLATFORM_CAPTURE_DIR+set}${PLATFORM_CAPTURE_FRAMES+set}" ]; then
    return
  elif [ -z "$dir" ] || [ -z "${PLATFORM_CAPTURE_FRAMES-}" ]; then
    echo "No frames written: captures need both PLATFORM_CAPTURE_DIR and PLATFORM_CAPTURE_FRAMES"
    return
  fi
  frames=$(find "$dir" -maxdepth 1 -name 'frame-*.png' -newer "$marker" 2>/dev/null | sort | sed 's|.*/||' || true)
  if [ -z "$frames" ]; then
    echo "No frames written to $dir (the log says why)"
  else
    local count
    count=$(echo "$frames" | wc -l)
    echo "$count frame$([ "$count" -eq 1 ] || echo s) written to $dir: $(echo "$frames" | tr '\n' ' ' | sed 's/ $//')"
  fi
}

marker=$(mktemp)
trap 'rm -f "$marker"' EXIT
status=0

# The program runs as a child so that the frames and the log can be named after it ends: a stop signal sent
# to this script is passed on to it, and the script waits for the program's own ending.
run_program() {
  local child
  "$program" &
  child=$!
  for signal in TERM INT HUP; do trap "kill -$signal $child 2>/dev/null" "$signal"; done
  while :; do
    status=0
    wait "$child" || status=$?
    kill -0 "$child" 2>/dev/null || break
  done
  trap - TERM INT HUP
}
if [ "$headless" = 1 ]; then
  run_headless "PLATFORM_HEADLESS=1"
elif [ -z "${DISPLAY:-}" ] && [ "$headless" != 0 ]; then
  run_headless "No display"
else
  echo "Running in a window on ${DISPLAY:-no display}: Escape or the close box ends it."
fi

run_program
# A display that is named but cannot be opened: as without one, unless the window was asked for by name.
if [ "$status" -eq 255 ] && [ -z "$headless" ] && [ "${PLATFORM_HEADLESS-}" != 1 ] &&
   grep -q 'Initialisation failed: cannot open the X display' "$log" 2>/dev/null; then
  reason=$(sed -n 's/.*Initialisation failed: \(cannot open the X display[^;(]*\).*/\1/p' "$log" | head -n 1)
  run_headless "No display (${reason% })"
  status=0
  touch "$marker"
  run_program
fi
report_frames
echo "The platform's log is $log"
exit "$status"
