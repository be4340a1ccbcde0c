#!/usr/bin/env bash
# The demo's scene at G x G boxes (bench-bin/grid_scene) against the peer's same grid (Irrlicht B with
# IRR_GRID=G), alternately in one run on one private Xvfb, windowed, vsync off, LP_NUM_THREADS=4: the cost per
# draw as the scene grows. Ours per frame as (run of FRAMES) - (run of 20) over FRAMES - 20 (start-up left
# out), from /usr/bin/time; the peer's from its own RESULT line. Per grid: wall and process CPU per frame, peak
# RSS, and their ratios (medians over the rounds); and the per-draw figures from the largest and smallest grid.
#
# Usage: bench/frame/vs_peer_grid.sh [BUILD_DIR=build] [PEER_DIR=../shared/peers/irrlicht] [FRAMES=1000]
#                                    [ROUNDS=3] [GRIDS="3 10 30"]
# A relative BUILD_DIR or PEER_DIR is taken from the repository's folder. VARIANTS="NAME=BUILD_DIR ...": other
# builds (another commit's) run in each round as well, with rows of their own. Prints figures; asserts nothing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
peer=${2:-../shared/peers/irrlicht}
frames=${3:-1000}
rounds=${4:-3}
grids=${5:-3 10 30}
[[ $build = /* ]] || build=$repo/$build
[[ $peer = /* ]] || peer=$repo/$peer
[ -x "$peer/run.sh" ] || { echo "no peer at $peer (give its folder as the second argument)" >&2; exit 1; }
declare -A builds=([ours]=$build)
names=(ours)
for variant in ${VARIANTS:-}; do
    names+=("${variant%%=*}")
    builds[${variant%%=*}]=${variant#*=}
done
for name in "${names[@]}"; do
    scene=${builds[$name]}/bench-bin/grid_scene
    [ -x "$scene" ] || { echo "no $scene: build first" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# Each build runs in a folder of its own, with its own data files (its shaders).
for name in "${names[@]}"; do
    mkdir "$work/$name"
    for file in NormalMesh_PointLight6_PhongVS.vso NormalMesh_PointLight6_PhongPS.pso NormalBox.mqo; do
        ln -s "${builds[$name]}/bin/$file" "$work/$name/$file"
    done
done

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
display=:$(cat "$work/display")
export LP_NUM_THREADS=4 VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json

# One run of a build: "wall_s cpu_s maxrss_kb". $1 grid, $2 frames, $3 the build's name.
run_ours() {
    (cd "$work/$3" && env DISPLAY="$display" POINT_LIGHTS_GRID="$1" PLATFORM_MAX_FRAMES="$2" PLATFORM_NO_VSYNC=1 \
        /usr/bin/time -f "%e %U %S %M" -o "$work/time" "${builds[$3]}/bench-bin/grid_scene" >/dev/null 2>&1) ||
        echo "grid_scene run failed: $(tail -n 3 "$work/$3/Log.txt" 2>/dev/null)" >&2
    awk '{ printf "%s %.4f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

# A build per frame at grid $1 ($2 its name): "wall_ms cpu_ms maxrss_kb".
ours_per_frame() {
    local long short
    long=$(run_ours "$1" "$frames" "$2")
    short=$(run_ours "$1" 20 "$2")
    echo "$long $short" | awk -v n="$frames" '{ d = n - 20
        printf "%.4f %.4f %d\n", ($1 - $4) * 1000 / d, ($2 - $5) * 1000 / d, $3 }'
}

# The peer at grid $1: "median_ms cpu_ms_per_frame maxrss_kb".
peer_per_frame() {
    DISPLAY="$display" IRR_GRID="$1" "$peer/run.sh" "$frames" B 2>/dev/null | tr ' ' '\n' | awk -F= '
        $1 == "median_ms" { m = $2 } $1 == "cpu_ms_per_frame" { c = $2 } $1 == "maxrss_kb" { r = $2 }
        END { printf "%s %s %s\n", m, c, r }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for round in $(seq "$rounds"); do
    for g in $grids; do
        read -r pw pc pr < <(peer_per_frame "$g")
        line="round $round grid $g: peer $pw ms $pc ms CPU $pr KiB"
        for name in "${names[@]}"; do
            read -r ow oc orss < <(ours_per_frame "$g" "$name")
            echo "$g $ow $oc $orss $pw $pc $pr" >>"$work/rows-$name"
            line="$line | $name $ow ms $oc ms CPU $orss KiB"
        done
        echo "$line"
    done
done

col() { awk -v g="$1" -v c="$2" '$1 == g { print $c }' "$work/rows-$name" | median; }
echo
echo "medians over $rounds alternating rounds, $frames frames each, LP_NUM_THREADS=4, 640x480 windowed, vsync off"
printf '%-8s %-8s %10s %10s %10s %10s %10s %10s %10s %8s\n' build grid "ms" "peer ms" "wall x" "CPU" "peer CPU" \
    "CPU x" "MiB" "RSS x"
for name in "${names[@]}"; do
for g in $grids; do
    ow=$(col "$g" 2) oc=$(col "$g" 3) orss=$(col "$g" 4) pw=$(col "$g" 5) pc=$(col "$g" 6) pr=$(col "$g" 7)
    printf '%-8s %-8s %10.3f %10.3f %10.2f %10.3f %10.3f %10.2f %10.1f %8.2f\n' "$name" "${g}x${g}" "$ow" "$pw" \
        "$(echo "$ow / $pw" | bc -l)" "$oc" "$pc" "$(echo "$oc / $pc" | bc -l)" "$(echo "$orss / 1024" | bc -l)" \
        "$(echo "$orss / $pr" | bc -l)"
done
done
small=$(echo "$grids" | tr ' ' '\n' | sort -g | head -n 1)
large=$(echo "$grids" | tr ' ' '\n' | sort -g | tail -n 1)
if [ "$small" != "$large" ]; then
    draws=$(( large * large - small * small ))
    per() { echo "($(col "$large" "$1") - $(col "$small" "$1")) * 1000 / $draws" | bc -l; }
    for name in "${names[@]}"; do
        printf 'per box from %dx%d to %dx%d (us): %s wall %.2f CPU %.2f | peer wall %.2f CPU %.2f\n' \
            "$small" "$small" "$large" "$large" "$name" "$(per 2)" "$(per 3)" "$(per 5)" "$(per 6)"
    done
fi
