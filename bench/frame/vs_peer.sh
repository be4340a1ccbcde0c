#!/usr/bin/env bash
# The demo against the peer scene (Irrlicht on llvmpipe OpenGL, variant B), run alternately in one run on one
# private Xvfb, both with LP_NUM_THREADS=4 and vsync off, so that the ratios hold on a shared, noisy machine.
#
#   windowed   wall and process CPU per frame; the demo's timed from outside as (run of N) - (run of 20),
#              which leaves start-up out; the peer's from its own RESULT line
#   X server   the Xvfb's own CPU per frame while each one runs (what presenting costs the display side)
#   headless   the demo's wall and CPU per frame without a window, and windowed - headless: the present path
#   swapchain  the demo windowed through the Vulkan swapchain (PLATFORM_VULKAN_SWAPCHAIN=1), the same figures
#   vsync      the demo at 60 fps: CPU per second over (run of 300 frames) - (run of 20), so that start-up is
#              left out as above (the peer's estimated as its CPU per frame x 60)
#   RSS        peak resident set of each process
#
# Usage: bench/frame/vs_peer.sh [BUILD_DIR=build] [PEER_DIR=../shared/peers/irrlicht] [FRAMES=1000] [PAIRS=3]
# A relative BUILD_DIR or PEER_DIR is taken from the repository's folder. The peer's run.sh names what it
# needs besides this project's test packages. Prints figures; asserts nothing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
peer=${2:-../shared/peers/irrlicht}
frames=${3:-1000}
pairs=${4:-3}
[[ $build = /* ]] || build=$repo/$build
[[ $peer = /* ]] || peer=$repo/$peer
if [ ! -x "$peer/run.sh" ]; then
    echo "no peer at $peer (give its folder as the second argument)" >&2
    exit 1
fi
demo=$build/bin/point_lights
[ -x "$demo" ] || { echo "no demo at $demo: build first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
for name in NormalMesh_PointLight6_PhongVS.vso NormalMesh_PointLight6_PhongPS.pso NormalBox.mqo; do
    ln -s "$build/bin/$name" "$work/$name"
done

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
display=:$(cat "$work/display")

export LP_NUM_THREADS=4 VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json

# CPU seconds the Xvfb has used so far.
xvfb_cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.4f", ($14 + $15) / hz }' "/proc/$xvfb_pid/stat"; }

# One demo run: prints "wall_s cpu_s maxrss_kb xvfb_cpu_s". $1 frames, $2 window|swapchain|headless (a window
# through the Vulkan swapchain instead of the platform's own present path), $3 vsync|novsync.
run_demo() {
    local env=(PLATFORM_MAX_FRAMES="$1")
    [ "$2" = headless ] && env+=(PLATFORM_HEADLESS=1) || env+=(DISPLAY="$display")
    [ "$2" = swapchain ] && env+=(PLATFORM_VULKAN_SWAPCHAIN=1)
    [ "$3" = novsync ] && env+=(PLATFORM_NO_VSYNC=1)
    local before after
    before=$(xvfb_cpu)
    (cd "$work" && env -u DISPLAY "${env[@]}" /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$demo" \
        >/dev/null 2>&1) || echo "demo run failed: $(tail -n 3 "$work/Log.txt" 2>/dev/null)" >&2
    after=$(xvfb_cpu)
    awk -v x="$(echo "$after - $before" | bc -l)" '{ printf "%s %.4f %s %s\n", $1, $2 + $3, $4, x }' "$work/time"
}

# One peer run: prints "median_ms cpu_ms_per_frame maxrss_kb xvfb_cpu_s".
run_peer() {
    local before after line
    before=$(xvfb_cpu)
    line=$(DISPLAY="$display" "$peer/run.sh" "$frames" B 2>/dev/null)
    after=$(xvfb_cpu)
    echo "$line" | tr ' ' '\n' | awk -F= -v x="$(echo "$after - $before" | bc -l)" '
        $1 == "median_ms" { m = $2 } $1 == "cpu_ms_per_frame" { c = $2 } $1 == "maxrss_kb" { r = $2 }
        END { printf "%s %s %s %.4f\n", m, c, r, x }'
}

# Per-frame figures of a demo mode: (run of N) - (run of 20), in ms. Prints "wall cpu rss xvfb".
demo_per_frame() {
    local long short
    long=$(run_demo "$frames" "$1" novsync)
    short=$(run_demo 20 "$1" novsync)
    echo "$long $short" | awk -v n="$frames" '{ d = n - 20
        printf "%.3f %.3f %d %.3f\n", ($1 - $5) * 1000 / d, ($2 - $6) * 1000 / d, $3, ($4 - $8) * 1000 / d }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/rows"
for pair in $(seq "$pairs"); do
    read -r pw pc pr px < <(run_peer)
    read -r dw dc dr dx < <(demo_per_frame window)
    read -r hw hc hr _ < <(demo_per_frame headless)
    read -r sw sc _ sx < <(demo_per_frame swapchain)
    read -r vw vc _ _ < <(run_demo 300 window vsync)
    read -r vw20 vc20 _ _ < <(run_demo 20 window vsync)
    vsync=$(echo "($vc - $vc20) / ($vw - $vw20)" | bc -l)
    echo "$pw $pc $pr $(echo "$px * 1000 / $frames" | bc -l) $dw $dc $dr $dx $hw $hc $hr $sw $sc $sx $vsync" >>"$work/rows"
    printf 'pair %d: peer %.3f ms %.3f ms CPU | demo window %.3f ms %.3f ms CPU | headless %.3f ms %.3f ms CPU\n' \
        "$pair" "$pw" "$pc" "$dw" "$dc" "$hw" "$hc"
done
col() { awk -v c="$1" '{ print $c }' "$work/rows" | median; }
pw=$(col 1) pc=$(col 2) pr=$(col 3) px=$(col 4)
dw=$(col 5) dc=$(col 6) dr=$(col 7) dx=$(col 8) hw=$(col 9) hc=$(col 10) hr=$(col 11)
sw=$(col 12) sc=$(col 13) sx=$(col 14)
vsync_cores=$(col 15)
peer_vsync_cores=$(echo "$pc * 60 / 1000" | bc -l)

echo
echo "medians over $pairs alternating pairs, $frames frames each, LP_NUM_THREADS=4, 640x480"
printf '%-34s %10s %10s %8s\n' "" demo peer demo/peer
row() { printf '%-34s %10.3f %10.3f %8.2fx\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)"; }
row "windowed wall per frame (ms)" "$dw" "$pw"
row "windowed process CPU per frame (ms)" "$dc" "$pc"
row "X server CPU per frame (ms)" "$dx" "$px"
row "headless wall per frame (ms)" "$hw" "$pw"
row "headless process CPU per frame (ms)" "$hc" "$pc"
row "vsync 60 fps CPU (cores; peer est.)" "$vsync_cores" "$peer_vsync_cores"
row "peak RSS windowed (MiB)" "$(echo "$dr / 1024" | bc -l)" "$(echo "$pr / 1024" | bc -l)"
row "swapchain windowed wall (ms)" "$sw" "$pw"
row "swapchain windowed CPU (ms)" "$sc" "$pc"
row "swapchain X server CPU (ms)" "$sx" "$px"
printf '%-34s %10.3f\n' "present path: window - headless (ms)" "$(echo "$dw - $hw" | bc -l)"
printf '%-34s %10.3f\n' "swapchain path: - headless (ms)" "$(echo "$sw - $hw" | bc -l)"
printf '%-34s %10.3f\n' "peak RSS headless (MiB)" "$(echo "$hr / 1024" | bc -l)"
