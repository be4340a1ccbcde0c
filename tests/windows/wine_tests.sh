#!/usr/bin/env bash
# The Windows program under Wine, on a private Xvfb with openbox, in a Wine prefix of the run's own:
# frames match the Linux build's, Escape and a close request end the run with 0, a second copy is refused,
# a missing model or device gives black frames and a normal end, corrupt shader files are refused,
# folders named as a shader, the model, a capture or Log.txt are refused and the run goes on, a texture
# with a non-ASCII name is read, PNG and JPEG files decode through WIC to the expected pixels.
# Usage: wine_tests.sh WINDOWS_BIN LINUX_BIN FRAME_COMPARE REFERENCE_CHECK WORK_DIR [WINDOWS_ARCHIVE [OUTSIDE_BIN]]
#   WINDOWS_BIN      build-windows/bin (point_lights.exe and its data files)
#   LINUX_BIN        the Linux build's bin (point_lights and its data files), the reference frames
#   FRAME_COMPARE    the Linux build's frame_compare
#   REFERENCE_CHECK  the Linux build's reference_check: frames compared with the scene's geometry at hand
#   WORK_DIR         made if missing; the prefix is WORK_DIR/prefix unless WINEPREFIX is set
#   WINDOWS_ARCHIVE  the release archive of scripts/package.sh: unpacked into an empty folder and run from there
#                    ("" for none)
#   OUTSIDE_BIN      the folder of a program of one's own (tests/outside_project/program) built through
#                    add_subdirectory: it must draw the demo's frame byte for byte
set -euo pipefail

windows_bin=$(cd "$1" && pwd)
linux_bin=$(cd "$2" && pwd)
frame_compare=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
reference_check=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
mkdir -p "$5"
work=$(cd "$5" && pwd)
windows_archive=${6:+$(cd "$(dirname "$6")" && pwd)/$(basename "$6")}
outside_bin=${7:+$(cd "$7" && pwd)}
export WINEPREFIX=${WINEPREFIX:-$work/prefix}
export WINEDEBUG=-all
wine_overrides="mscoree,mshtml="  # no Mono or Gecko installers
export WINEDLLOVERRIDES=$wine_overrides
. "$linux_bin/../system_paths.env"  # written by the Linux build
export VK_ICD_FILENAMES=$POINT_LIGHTS_LAVAPIPE_ICD

# The frame compared with the Linux build's, and the tolerance: per channel, at every pixel.
compare_frame=60
tolerance=2
allowed_pixels=0

failures=0
xvfb_pid=
openbox_pid=
wineserver_started=
demo_pid=

cleanup() {
    [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
    [ -n "$wineserver_started" ] && wineserver -k 2>/dev/null || true
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    return 0
}
trap cleanup EXIT

note() { printf '%s\n' "$*"; }
pass() { note "  ok: $*"; }
fail() {
    note "  FAILED: $*"
    failures=$((failures + 1))
}
elapsed_since() { echo "$(( $(date +%s%N) / 1000000 - $1 ))"; }
now_ms() { echo "$(( $(date +%s%N) / 1000000 ))"; }

# A fresh copy of the program and its data files.
run_dir() {
    local dir=$work/$1
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$windows_bin"/point_lights.exe "$windows_bin"/*.vso "$windows_bin"/*.pso "$windows_bin"/*.mqo "$dir"/
    echo "$dir"
}

log_has() { grep -qF -- "$2" "$1/Log.txt" 2>/dev/null; }

# Runs the program to its end in DIR with the given environment; sets run_status.
run_to_end() {
    local dir=$1
    shift
    run_status=0
    (cd "$dir" && exec env "$@" timeout 60 wine point_lights.exe) >"$dir/output.txt" 2>&1 || run_status=$?
}

start_demo() {
    local dir=$1
    shift
    (cd "$dir" && exec env "$@" wine point_lights.exe) >"$dir/output.txt" 2>&1 &
    demo_pid=$!
}

# Waits up to SECONDS for the started program to exit; sets run_status (124 when it did not).
wait_demo() {
    local limit=$(( $(now_ms) + $1 * 1000 ))
    while kill -0 "$demo_pid" 2>/dev/null; do
        if [ "$(now_ms)" -ge "$limit" ]; then
            kill "$demo_pid" 2>/dev/null || true
            wait "$demo_pid" 2>/dev/null || true
            demo_pid=
            run_status=124
            return
        fi
        sleep 0.05
    done
    run_status=0
    wait "$demo_pid" || run_status=$?
    demo_pid=
}

# The program's window, once it is up and has presented a few frames.
find_window() {
    local dir=$1 id
    # NOTE: xdotool's search gives up at once on an X error, as when another window goes away while it walks
    # the tree (Wine makes and drops helper windows at start-up): search again until a minute has passed.
    local deadline=$(( $(now_ms) + 60000 ))
    id=
    while [ -z "$id" ] && [ "$(now_ms)" -lt "$deadline" ]; do
        id=$(xdotool search --onlyvisible --name '^Point Lights$' 2>/dev/null | head -n 1) || true
        [ -n "$id" ] || sleep 0.2
    done
    for _ in $(seq 400); do
        log_has "$dir" "Initialised" && break
        sleep 0.05
    done
    sleep 1
    echo "$id"
}

screenshot() { import -window "$1" "$2" 2>/dev/null; }

expect_status() {
    local what=$1 wanted=$2
    if [ "$run_status" -eq "$wanted" ]; then
        pass "$what: exit code $run_status"
    else
        fail "$what: exit code $run_status, wanted $wanted"
    fi
}

expect_log() {
    local what=$1 dir=$2 line=$3
    if log_has "$dir" "$line"; then pass "$what: log has \"$line\""; else fail "$what: no \"$line\" in $dir/Log.txt"; fi
}

# --- Display, window manager, Wine prefix -----------------------------------------------------------------
t0=$(now_ms)
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { note "Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
export DISPLAY=:$(cat "$work/display")
openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!

# One wineserver for every run, kept up between them (each start would otherwise cost a second or more).
mkdir -p "$WINEPREFIX"
wineserver -w  # a server left from making the prefix ends first: -p cannot take it over
wineserver -p
wineserver_started=1
if [ ! -e "$WINEPREFIX/.point_lights_ready" ]; then
    t=$(now_ms)
    wineboot -i >"$work/wineboot.log" 2>&1
    touch "$WINEPREFIX/.point_lights_ready"
    note "Wine prefix created in $(elapsed_since "$t") ms"
fi
note "Display $DISPLAY, prefix $WINEPREFIX ready after $(elapsed_since "$t0") ms"

# --- The frames match the Linux build's ---------------------------------------------------------------------
note "Frames against the Linux build (frame $compare_frame, tolerance $tolerance/255)"
capture=(PLATFORM_MAX_FRAMES=$compare_frame PLATFORM_CAPTURE_DIR=frames PLATFORM_CAPTURE_FRAMES=1,$compare_frame)
linux=$work/linux
rm -rf "$linux" && mkdir -p "$linux" && cp "$linux_bin"/point_lights "$linux_bin"/*.vso "$linux_bin"/*.pso \
    "$linux_bin"/*.mqo "$linux"/
(cd "$linux" && env -u DISPLAY PLATFORM_HEADLESS=1 "${capture[@]}" timeout 60 ./point_lights) \
    >"$linux/output.txt" 2>&1 || fail "Linux reference run failed"
grep -q "Initialised: .*Vulkan" "$linux/Log.txt" || fail "the Linux reference did not render with Vulkan"

t=$(now_ms)
windowed=$(run_dir windowed)
run_to_end "$windowed" "${capture[@]}"
expect_status "windowed run of $compare_frame frames ($(elapsed_since "$t") ms)" 0
expect_log "windowed run" "$windowed" "Direct3D 11"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows_bin/../CMakeCache.txt")
if head -n 1 "$windowed/Log.txt" | grep -q "Point Lights $version"; then
    pass "the log's first line names version $version"
else
    fail "the log's first line is not the version $version: $(head -n 1 "$windowed/Log.txt")"
fi
if result=$(python3 "$(dirname "$0")/pe_resources.py" "$windows_bin/point_lights.exe" "$version"); then
    pass "resources of point_lights.exe: $(echo "$result" | paste -sd ';' -)"
else
    fail "resources of point_lights.exe: $result"
fi
t=$(now_ms)
headless=$(run_dir headless)
run_to_end "$headless" PLATFORM_HEADLESS=1 "${capture[@]}"
expect_status "headless run ($(elapsed_since "$t") ms)" 0
for frame in 1 $compare_frame; do
    name=frame-$(printf %06d "$frame").png
    for run in windowed headless; do
        if result=$("$frame_compare" diff "$work/$run/frames/$name" "$linux/frames/$name" "$tolerance" \
                    "$allowed_pixels"); then
            pass "$run frame $frame against Linux: $result"
        else
            fail "$run frame $frame against Linux: $result"
        fi
    done
done
"$frame_compare" lit "$linux/frames/frame-$(printf %06d $compare_frame).png" 20000 >/dev/null ||
    fail "the reference frame shows too little of the scene"

# --- The release archive, unpacked into an empty folder and run from there ------------------------------------
if [ -n "$windows_archive" ]; then
    note "Release archive $(basename "$windows_archive")"
    top=$(basename "$windows_archive" .zip)
    unpacked=$work/archive
    rm -rf "$unpacked" && mkdir -p "$unpacked"
    python3 -m zipfile -e "$windows_archive" "$unpacked"
    listing=$(cd "$unpacked" && find . -mindepth 1 | LC_ALL=C sort | paste -sd ' ' -)
    wanted="./$top"
    for file in LICENSE NormalBox.mqo NormalMesh_PointLight6_PhongPS.pso NormalMesh_PointLight6_PhongVS.vso \
                README.txt point_lights.exe; do
        wanted+=" ./$top/$file"
    done
    if [ "$listing" = "$wanted" ]; then
        pass "the archive is one folder: the program, its data files, LICENSE and README.txt"
    else
        fail "the archive holds: $listing"
    fi
    if x86_64-w64-mingw32-objdump -h "$unpacked/$top/point_lights.exe" | grep -q '\.debug'; then
        fail "the archive's program is not stripped"
    else
        pass "the archive's program is stripped ($(stat -c %s "$unpacked/$top/point_lights.exe") bytes)"
    fi
    run_to_end "$unpacked/$top" PLATFORM_HEADLESS=1 "${capture[@]}"
    expect_status "the unpacked program's headless run" 0
    name=frame-$(printf %06d "$compare_frame").png
    if result=$("$frame_compare" diff "$unpacked/$top/frames/$name" "$linux/frames/$name" "$tolerance" \
                "$allowed_pixels"); then
        pass "the unpacked program's frame $compare_frame against Linux: $result"
    else
        fail "the unpacked program's frame $compare_frame against Linux: $result"
    fi
fi

# --- A program of one's own, built through add_subdirectory ------------------------------------------------
if [ -n "$outside_bin" ]; then
    note "A program of one's own, through add_subdirectory"
    outside=$work/outside
    rm -rf "$outside" && mkdir -p "$outside"
    cp "$outside_bin"/outside_program.exe "$outside_bin"/*.vso "$outside_bin"/*.pso "$outside_bin"/*.mqo "$outside"/
    run_status=0
    (cd "$outside" && exec env PLATFORM_HEADLESS=1 "${capture[@]}" timeout 60 wine outside_program.exe) \
        >"$outside/output.txt" 2>&1 || run_status=$?
    expect_status "its headless run" 0
    name=frame-$(printf %06d "$compare_frame").png
    if cmp -s "$outside/frames/$name" "$headless/frames/$name"; then
        pass "its frame $compare_frame is the demo's, byte for byte"
    else
        fail "its frame $compare_frame differs from the demo's"
    fi
fi

# Frames with a pixel on a light's range sphere, where the two systems' range tests once fell on either side
# (frame 837, pixel 394, 175: 15/255), with both shader pairs; unpaced, to reach them sooner.
note "Frames on range spheres against the Linux build (tolerance $tolerance/255 at every pixel)"
sphere_frames=(368 837)
sphere_capture=(PLATFORM_HEADLESS=1 PLATFORM_NO_VSYNC=1 PLATFORM_MAX_FRAMES=${sphere_frames[-1]}
                PLATFORM_CAPTURE_DIR=frames "PLATFORM_CAPTURE_FRAMES=$(IFS=,; echo "${sphere_frames[*]}")")
for pair in NormalMesh_PointLight6 FullLighting; do
    linux_spheres=$work/linux-spheres-$pair
    rm -rf "$linux_spheres" && mkdir -p "$linux_spheres" && cp "$linux_bin"/point_lights "$linux_bin"/*.mqo "$linux_spheres"/
    cp "$linux_bin/${pair}_PhongVS.vso" "$linux_spheres/NormalMesh_PointLight6_PhongVS.vso"
    cp "$linux_bin/${pair}_PhongPS.pso" "$linux_spheres/NormalMesh_PointLight6_PhongPS.pso"
    (cd "$linux_spheres" && env -u DISPLAY "${sphere_capture[@]}" timeout 60 ./point_lights) \
        >"$linux_spheres/output.txt" 2>&1 || fail "Linux run to the range-sphere frames failed"
    spheres=$(run_dir "spheres-$pair")
    cp "$windows_bin/${pair}_PhongVS.vso" "$spheres/NormalMesh_PointLight6_PhongVS.vso"
    cp "$windows_bin/${pair}_PhongPS.pso" "$spheres/NormalMesh_PointLight6_PhongPS.pso"
    t=$(now_ms)
    run_to_end "$spheres" "${sphere_capture[@]}"
    expect_status "$pair pair: headless run to frame ${sphere_frames[-1]} ($(elapsed_since "$t") ms)" 0
    for frame in "${sphere_frames[@]}"; do
        name=frame-$(printf %06d "$frame").png
        if result=$("$reference_check" every "$windows_bin/NormalBox.mqo" "$frame" "$spheres/frames/$name" \
                    "$linux_spheres/frames/$name" "$tolerance" 0); then
            pass "$pair pair, frame $frame against Linux: $result"
        else
            fail "$pair pair, frame $frame against Linux: $result"
        fi
    done
done

# --- What a user does: look, press Escape; close; start a second copy; minimise -----------------------------
note "Escape, second copy, close, minimise"
t=$(now_ms)
escape=$(run_dir escape)
start_demo "$escape"
window=$(find_window "$escape")
if [ -n "$window" ]; then
    screenshot "$window" "$work/escape-window.png"
    if result=$("$frame_compare" lit "$work/escape-window.png" 20000); then
        pass "the window shows the scene: $result"
    else
        fail "the window shows no scene: $result"
    fi
    # From its own folder a second copy says why in its own log; from the first one's it leaves that log alone.
    second=$(run_dir second)
    run_to_end "$second"
    expect_status "second copy while the first runs" 255
    expect_log "second copy" "$second" "Initialisation failed: another copy is already running"
    grep -qF "another copy is already running" "$second/output.txt" && pass "second copy: the reason on stderr" ||
        fail "second copy: no reason on stderr: $(cat "$second/output.txt")"
    first_log=$(cat "$escape/Log.txt")
    run_to_end "$escape"
    expect_status "second copy in the first one's folder" 255
    [ "$(cat "$escape/Log.txt")" = "$first_log" ] && pass "second copy left the first one's log alone" ||
        fail "second copy in the first one's folder changed its log"
    # Headless, it has no window to find: the log the first copy holds is what refuses it.
    run_to_end "$escape" PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=5
    expect_status "headless second copy in the first one's folder" 255
    [ "$(cat "$escape/Log.txt")" = "$first_log" ] && grep -qF "a copy is already running in this folder" \
        "$escape/output.txt" && pass "headless second copy: refused, the first one's log left alone" ||
        fail "headless second copy: $(cat "$escape/output.txt")"
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    xdotool keydown Escape
    sleep 0.2
    xdotool keyup Escape
else
    fail "no window appeared"
fi
wait_demo 20
expect_status "Escape ($(elapsed_since "$t") ms)" 0
expect_log "Escape" "$escape" "Shut down after"

t=$(now_ms)
close=$(run_dir close)
start_demo "$close"
window=$(find_window "$close")
# The window's size is fixed: the window manager's full screen and maximise are refused, as on Linux.
place() { xwininfo -id "$1" | awk -F: '/Absolute upper-left [XY]|Width|Height/ { printf "%s", $2 }'; }
if [ -n "$window" ]; then
    before=$(place "$window")
    for request in fullscreen maximized_vert,maximized_horz; do
        wmctrl -i -r "$window" -b "add,$request"
        sleep 1
        state=$(xprop -id "$window" _NET_WM_STATE)
        if [ "$(place "$window")" = "$before" ] && [[ $state != *FULLSCREEN* && $state != *MAXIMIZED* ]]; then
            pass "$request refused"
        else
            fail "$request: now at$(place "$window") (was$before), $state"
        fi
    done
fi
if [ -n "$window" ]; then wmctrl -i -c "$window"; else fail "close: no window appeared"; fi
wait_demo 20
expect_status "close request ($(elapsed_since "$t") ms)" 0
expect_log "close request" "$close" "Window closed"

# The window destroyed from outside (its X window gone, not a close request) ends the run as the close box
# does, running or minimised, and the next copy may start.
for state in running minimised; do
    t=$(now_ms)
    destroyed=$(run_dir "destroyed-$state")
    start_demo "$destroyed"
    window=$(find_window "$destroyed")
    if [ -n "$window" ]; then
        [ "$state" = minimised ] && { xdotool windowminimize --sync "$window"; sleep 0.5; }
        xdotool windowclose "$window"
    else
        fail "destroyed while $state: no window appeared"
    fi
    wait_demo 20
    expect_status "window destroyed while $state ($(elapsed_since "$t") ms)" 0
    expect_log "window destroyed while $state" "$destroyed" "Shut down after"
done
next=$(run_dir after-destroyed)
run_to_end "$next" PLATFORM_MAX_FRAMES=5
expect_status "the next copy after a destroyed window" 0

# Escape pressed and released with no pause between ends the run every time.
taps=0
for attempt in 1 2 3 4; do
    tapped=$(run_dir "tap-$attempt")
    start_demo "$tapped"
    window=$(find_window "$tapped")
    [ -n "$window" ] && { xdotool windowactivate --sync "$window" 2>/dev/null || true; xdotool key Escape; }
    wait_demo 10
    [ "$run_status" -eq 0 ] && log_has "$tapped" "Shut down after" && taps=$((taps + 1))
done
if [ "$taps" -eq 4 ]; then pass "a tapped Escape ended 4 runs of 4"; else fail "a tapped Escape ended $taps runs of 4"; fi

# Minimised, the program waits inside the platform: 240 frames take 4 s, and it is minimised at most 1 s into them.
t=$(now_ms)
minimise=$(run_dir minimise)
start_demo "$minimise" PLATFORM_MAX_FRAMES=240
window=$(find_window "$minimise")
if [ -n "$window" ]; then
    xdotool windowminimize --sync "$window"
    sleep 4
    if kill -0 "$demo_pid" 2>/dev/null; then pass "minimised: the run waits"; else fail "minimised: the run went on"; fi
    xdotool windowactivate --sync "$window" 2>/dev/null || true
else
    fail "minimise: no window appeared"
fi
wait_demo 20
expect_status "minimise and restore ($(elapsed_since "$t") ms)" 0
expect_log "minimise and restore" "$minimise" "Closing after 240 frames"

# Without a display the start fails with -1, and the reason is on stderr and in the log.
nodisplay=$(run_dir no-display)
(cd "$nodisplay" && exec env -u DISPLAY timeout 60 wine point_lights.exe) >"$nodisplay/output.txt" 2>&1 &&
    run_status=0 || run_status=$?
expect_status "no display" 255
expect_log "no display" "$nodisplay" "Initialisation failed: CreateWindowEx failed"
grep -qF "has no X display" "$nodisplay/output.txt" && grep -qF "PLATFORM_HEADLESS=1" "$nodisplay/output.txt" &&
    pass "no display: the reason on stderr" ||
    fail "no display: no reason on stderr: $(cat "$nodisplay/output.txt")"

# Paused by another window that takes the focus and then moves away, the window shows its last frame where
# that window was (client area 150..530 x 130..410 lies under it), not black.
t=$(now_ms)
repaint=$(run_dir repaint)
start_demo "$repaint"
window=$(find_window "$repaint")
if [ -n "$window" ]; then
    xmessage -geometry 400x300+460+400 "a window passing over" >/dev/null 2>&1 &
    cover_pid=$!
    cover=
    for _ in $(seq 100); do
        cover=$(xdotool search --name '^xmessage$' 2>/dev/null | head -n 1) || true
        [ -n "$cover" ] && break
        sleep 0.1
    done
    sleep 1
    [ -n "$cover" ] && xdotool windowmove --sync "$cover" 1000 800
    sleep 1
    import -window "$window" -crop 380x280+150+130 "$work/repaint-window.png" 2>/dev/null
    if result=$("$frame_compare" lit "$work/repaint-window.png" 5000); then
        pass "paused and uncovered: the last frame is shown: $result"
    else
        fail "paused and uncovered: the uncovered part is not painted: $result"
    fi
    kill "$cover_pid" 2>/dev/null || true
    wait "$cover_pid" 2>/dev/null || true
    wmctrl -i -c "$window"
else
    fail "repaint: no window appeared"
fi
wait_demo 20
expect_status "repaint of a paused window ($(elapsed_since "$t") ms)" 0

# --- Missing model, no Direct3D 11: black frames, normal end --------------------------------------------------
note "Missing model, no device"
t=$(now_ms)
nomodel=$(run_dir no-model)
rm "$nomodel/NormalBox.mqo"
run_to_end "$nomodel" PLATFORM_MAX_FRAMES=10 PLATFORM_CAPTURE_DIR=frames PLATFORM_CAPTURE_FRAMES=10
expect_status "missing NormalBox.mqo ($(elapsed_since "$t") ms)" 0
expect_log "missing NormalBox.mqo" "$nomodel" 'Load model "NormalBox.mqo" failed'
"$frame_compare" black "$nomodel/frames/frame-000010.png" >/dev/null && pass "missing model: black frame" ||
    fail "missing model: the frame is not black"

t=$(now_ms)
nodevice=$(run_dir no-device)
start_demo "$nodevice" "WINEDLLOVERRIDES=$wine_overrides;d3d11=d" PLATFORM_CAPTURE_DIR=frames PLATFORM_CAPTURE_FRAMES=10
window=$(find_window "$nodevice")
if [ -n "$window" ]; then
    screenshot "$window" "$work/no-device-window.png"
    if result=$("$frame_compare" black "$work/no-device-window.png"); then
        pass "no device: the window is black"
    else
        fail "no device: the window is not black: $result"
    fi
    wmctrl -i -c "$window"
else
    fail "no device: no window appeared"
fi
wait_demo 20
expect_status "no Direct3D 11 ($(elapsed_since "$t") ms)" 0
expect_log "no Direct3D 11" "$nodevice" "Graphics device unavailable: Direct3D 11 is not installed"
expect_log "no Direct3D 11" "$nodevice" 'Load vertex shader "NormalMesh_PointLight6_PhongVS.vso" failed'
"$frame_compare" black "$nodevice/frames/frame-000010.png" >/dev/null && pass "no device: black frame" ||
    fail "no device: the frame is not black"

# --- Corrupt shader files are refused -----------------------------------------------------------------------
note "Corrupt DXBC"
flip_byte() {
    local file=$1 at=$2 value
    value=$(od -An -tu1 -j "$at" -N 1 "$file" | tr -d ' ')
    printf "\\x$(printf %02x $((value ^ 0x40)))" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}
vs=NormalMesh_PointLight6_PhongVS.vso
ps=NormalMesh_PointLight6_PhongPS.pso
for fault in flipped truncated wrong-stage; do
    t=$(now_ms)
    dir=$(run_dir "dxbc-$fault")
    case $fault in
        flipped) flip_byte "$dir/$ps" $(( $(stat -c %s "$dir/$ps") / 2 )); shader="pixel shader \"$ps\""
                 reason="checksum mismatch" ;;
        truncated) truncate -s $(( $(stat -c %s "$dir/$vs") / 2 )) "$dir/$vs"; shader="vertex shader \"$vs\""
                   reason="the header gives" ;;
        wrong-stage) cp "$dir/$vs" "$dir/$ps"; shader="pixel shader \"$ps\""; reason="wrong stage" ;;
    esac
    run_to_end "$dir" PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=3
    expect_status "$fault DXBC ($(elapsed_since "$t") ms)" 0
    expect_log "$fault DXBC" "$dir" "Load $shader failed: "
    expect_log "$fault DXBC" "$dir" "$reason"
done

# --- Bit-flipped shader programs with valid checksums: refused with a reason, or drawn; never a crash -----
note "DXBC mutants"
t=$(now_ms)
mutants=$work/dxbc-mutants
rm -rf "$mutants"
mkdir -p "$mutants"
"$(dirname "$frame_compare")/dxbc_mutants" "$windows_bin/$ps" pixel "$mutants" 60 >"$mutants/checked.txt"
run_mutant() {
    local dir
    dir=$(run_dir "dxbc-mutant/$1")
    cp "$mutants/$1.pso" "$dir/$ps"
    # NOTE: one start in a few hundred, several at once, fails before the program runs (no log at all, exit
    # code 1); a second start tells it from a crash, which leaves the log's start.
    local attempt
    for attempt in 1 2; do
        # NOTE: the exit code is taken with || so that set -e does not end the job on a failed start, which
        # would leave no status and skip the second start.
        local code=0
        (cd "$dir" && PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=3 timeout 60 wine point_lights.exe >output.txt 2>&1) ||
            code=$?
        echo "$code" >"$dir/status"
        [ -e "$dir/Log.txt" ] && break
    done
}
# Six at a time; waits on their ids only (the X server and window manager are this shell's jobs too).
batch=()
for name in $(cut -d' ' -f1 "$mutants/checked.txt" | sed 's/\.pso$//'); do
    run_mutant "$name" &
    batch+=($!)
    if [ "${#batch[@]}" -eq 6 ]; then
        wait "${batch[@]}"
        batch=()
    fi
done
[ "${#batch[@]}" -eq 0 ] || wait "${batch[@]}"
refused=0 runtime_refused=0 drawn=0 broken=0
for dir in "$work"/dxbc-mutant/*; do
    if [ "$(cat "$dir/status")" != 0 ] || grep -q "Unhandled exception" "$dir/output.txt" || ! log_has "$dir" "Shut down after 3 frames"; then
        broken=$((broken + 1))
        fail "DXBC $(basename "$dir"): exit code $(cat "$dir/status"), $(grep -m1 "Unhandled" "$dir/output.txt" || tail -1 "$dir/Log.txt")"
    elif log_has "$dir" "CreatePixelShader failed"; then
        runtime_refused=$((runtime_refused + 1))
    elif log_has "$dir" "Load pixel shader \"$ps\" failed"; then
        refused=$((refused + 1))
    else
        drawn=$((drawn + 1))
    fi
done
[ "$broken" -eq 0 ] && pass "60 DXBC mutants ($(elapsed_since "$t") ms): $refused refused by the platform's check," \
    "$runtime_refused by Direct3D, $drawn loaded and drawn, none crashed"

# --- Names taken by what is not a regular file: refused at once, the run goes on --------------------------
note "Folders in the way"
t=$(now_ms)
blocked=$(run_dir blocked)
rm "$blocked/$vs" "$blocked/NormalBox.mqo"
mkdir "$blocked/$vs" "$blocked/NormalBox.mqo" "$blocked/frames" "$blocked/frames/frame-000002.png"
run_to_end "$blocked" PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=3 PLATFORM_CAPTURE_DIR=frames PLATFORM_CAPTURE_FRAMES=2,3
expect_status "folders named as the shader, the model and a capture ($(elapsed_since "$t") ms)" 0
expect_log "folder as a shader" "$blocked" "Load vertex shader \"$vs\" failed: not a regular file"
expect_log "folder as a model" "$blocked" 'Load model "NormalBox.mqo" failed: not a regular file'
expect_log "folder as a capture" "$blocked" "Capture failed: "
[ -s "$blocked/frames/frame-000003.png" ] && pass "the next capture is written" || fail "frame 3 was not captured"
t=$(now_ms)
nolog=$(run_dir no-log)
mkdir "$nolog/Log.txt"
run_to_end "$nolog" PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=3
expect_status "a folder named Log.txt ($(elapsed_since "$t") ms)" 0
if grep -qF "cannot create Log.txt; running without a log" "$nolog/output.txt"; then
    pass "a folder named Log.txt: said on stderr"
else
    fail "a folder named Log.txt: stderr lacks the reason: $(cat "$nolog/output.txt")"
fi
t=$(now_ms)
readonly_log=$(run_dir read-only-log)
printf 'an earlier run\r\n' >"$readonly_log/Log.txt"
chmod a-w "$readonly_log/Log.txt"
run_to_end "$readonly_log" PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=3
expect_status "a read-only Log.txt from an earlier run ($(elapsed_since "$t") ms)" 0
expect_log "a read-only Log.txt" "$readonly_log" "Shut down after 3 frames presented"
if grep -qF "an earlier run" "$readonly_log/Log.txt" || grep -qF "cannot create Log.txt" "$readonly_log/output.txt"; then
    fail "a read-only Log.txt was not replaced: $(cat "$readonly_log/output.txt")"
else
    pass "a read-only Log.txt is replaced"
fi
expect_log "under Wine the adapter's name" "$readonly_log" "(Direct3D translated by Wine "

# --- A texture by a non-ASCII name: UTF-8 names reach the Windows file calls as wide names ----------------
note "Non-ASCII texture name"
t=$(now_ms)
named=$(run_dir utf8-name)
texture="木目テクスチャ.png"
cp "$linux/frames/frame-000001.png" "$named/$texture"
sed -e 's/^Format Text Ver 1.0/Format Text Ver 1.0\nCodePage utf8/' \
    -e "s/power(30.00)/power(30.00) tex(\"$texture\")/" "$windows_bin/NormalBox.mqo" >"$named/NormalBox.mqo"
run_to_end "$named" PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=3
expect_status "a texture named $texture ($(elapsed_since "$t") ms)" 0
expect_log "a texture named $texture" "$named" "triangles, 1 material, 1 texture"

# --- The DLLs the program imports, as docs/windows.md lists them -----------------------------------------------
documented=$(tr '\n' ' ' <"$(dirname "$0")/../../docs/windows.md" |
    sed -n 's/.*It imports only system DLLs (\([a-z0-9, ]*\);.*/\1/p' | tr -d ' ' | tr ',' '\n' | sort)
imported=$(x86_64-w64-mingw32-objdump -p "$windows_bin/point_lights.exe" | sed -n 's/.*DLL Name: \(.*\)\.dll$/\1/Ip' |
    tr 'A-Z' 'a-z' | sort)
if [ -n "$imported" ] && [ "$imported" = "$documented" ]; then
    pass "docs/windows.md lists the DLLs the program imports: $(echo $imported)"
else
    fail "the program imports $(echo $imported); docs/windows.md lists $(echo $documented)"
fi

# --- PNG and JPEG through WIC: the RGBA8 the decoding rules give (tests/system_images/image_cases.py) -------
note "PNG and JPEG through WIC"
images=$work/system-images
rm -rf "$images" && mkdir -p "$images"
cases_script=$(cd "$(dirname "$0")/../system_images" && pwd)/image_cases.py
names=$(/usr/bin/python3 "$cases_script" write "$images")
# shellcheck disable=SC2086  # one argument per case file
(cd "$images" && exec timeout 60 wine "$windows_bin/../test-bin/system_image_decode.exe" $names) \
    >"$images/output.txt" 2>"$images/errors.txt" || fail "system_image_decode.exe: $(tail -3 "$images/errors.txt")"
checked=0
/usr/bin/python3 "$cases_script" check "$images/output.txt" --wic >"$images/check.txt" 2>&1 || checked=$?
while IFS= read -r line; do
    case $line in
        "  ok: "*) pass "${line#  ok: }" ;;
        "  FAILED: "*) fail "${line#  FAILED: }" ;;
    esac
done <"$images/check.txt"
[ "$checked" -eq 0 ] || grep -q "^  FAILED: " "$images/check.txt" ||
    fail "the image check did not run: $(tail -3 "$images/check.txt")"
# COM on the decoding thread: left as found, whether it was initialised and in which apartment.
apartments=0
(cd "$images" && exec timeout 60 wine "$windows_bin/../test-bin/com_apartment_test.exe") >"$images/com.txt" 2>&1 ||
    apartments=$?
while IFS= read -r line; do
    case $line in
        "  ok: "*) pass "${line#  ok: }" ;;
        "  FAILED: "*) fail "${line#  FAILED: }" ;;
    esac
done <"$images/com.txt"
[ "$apartments" -eq 0 ] || grep -q "^  FAILED: " "$images/com.txt" ||
    fail "com_apartment_test.exe did not run: $(tail -3 "$images/com.txt")"

# --- The devices' conformance table (tests/conformance): each frame against the reference renderer ---------
note "Device conformance"
t=$(now_ms)
conformance=$(run_dir conformance)
# A vertex shader that writes only the position: less than the demo's pixel shader reads.
cp "$(dirname "$0")/fixtures/checksum_tails_vs.dxbc" "$conformance/conformance_mismatched_vs.vso"
conformance_status=0
(cd "$conformance" && exec env PLATFORM_HEADLESS=1 PLATFORM_CAPTURE_DIR=frames PLATFORM_CAPTURE_FRAMES=1,2,3,4,5,6,7 \
    timeout 120 wine "$windows_bin/../test-bin/device_conformance.exe") >"$conformance/output.txt" 2>&1 ||
    conformance_status=$?
if [ "$conformance_status" -ne 0 ]; then
    fail "device_conformance.exe ended with $conformance_status: $(tail -3 "$conformance/output.txt")"
else
    pass "device_conformance.exe ran its table ($(elapsed_since "$t") ms)"
    conformance_check=$(cd "$(dirname "$0")/../conformance" && pwd)/check_conformance.sh
    while IFS= read -r line; do
        case $line in
            "  ok: "*) pass "${line#  ok: }" ;;
            "  FAIL: "*) fail "${line#  FAIL: }" ;;
        esac
    done < <("$conformance_check" "$conformance" "$reference_check" "Direct3D 11")
fi

# --- UTF-8 and CR LF: a non-ASCII folder and capture folder, the log's lines, the variables noted ----------
note "UTF-8 names, CR LF, variables"
t=$(now_ms)
unicode=$(run_dir "folder ü")
rm "$unicode/NormalBox.mqo"
run_to_end "$unicode" PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=3 "PLATFORM_CAPTURE_DIR=caps 日本" \
    PLATFORM_CAPTURE_FRAMES=3 PLATFORM_MAX_FRAME=3 PLATFORM_VULKAN_VALIDATION=1
expect_status "a folder named with ü ($(elapsed_since "$t") ms)" 0
[ -s "$unicode/caps 日本/frame-000003.png" ] && pass "a capture folder named \"caps 日本\" is written" ||
    fail "no capture in \"caps 日本\": $(ls "$unicode")"
expect_log "capture folder" "$unicode" "Captured caps 日本/frame-000003.png"
expect_log "the folder looked in" "$unicode" 'Load model "NormalBox.mqo" failed: file not found in Z:'"${unicode//\//\\}"
iconv -f UTF-8 -t UTF-8 "$unicode/Log.txt" >/dev/null 2>&1 && pass "the log is UTF-8 throughout" ||
    fail "the log is not UTF-8: $(od -c "$unicode/Log.txt" | grep -m1 '[0-9][0-9][0-9]')"
grep -qF "NormalBox.mqo not found in Z:" "$unicode/output.txt" && pass "the missing data file is named on stderr" ||
    fail "stderr does not name the missing file: $(cat "$unicode/output.txt")"
expect_log "misspelt variable" "$unicode" "unknown variable PLATFORM_MAX_FRAME (ignored; did you mean PLATFORM_MAX_FRAMES?)"
expect_log "Vulkan variable" "$unicode" "PLATFORM_VULKAN_VALIDATION has no effect here: the device is Direct3D 11"
lines=$(wc -l <"$unicode/Log.txt")
crlf=$(grep -c $'\r$' "$unicode/Log.txt" || true)
[ "$lines" -gt 5 ] && [ "$crlf" -eq "$lines" ] && pass "each of the log's $lines lines ends with CR LF" ||
    fail "$crlf of the log's $lines lines end with CR LF"

note "Wine tests took $(elapsed_since "$t0") ms"
if [ "$failures" -gt 0 ]; then
    note "$failures Windows check(s) failed; files are in $work"
    exit 1
fi
