#!/usr/bin/env bash
# The Windows build under Wine beside the Linux build, alternately in one run on one private Xvfb, both with
# LP_NUM_THREADS=4 and PLATFORM_NO_VSYNC=1, so that the ratios hold on a shared, noisy machine. Three programs:
#
#   linux   the Linux build (Vulkan on lavapipe)
#   wine    the Windows build under Wine (Direct3D 11 through wined3d onto llvmpipe OpenGL)
#   floor   d3d11_floor.exe under Wine: the same swap chain and clears, nothing drawn
#
# Each figure is per frame, as (run of FRAMES) - (run of 20) over FRAMES - 20, which leaves start-up and
# shut-down out: the wall and CPU of the program's own process tree (/usr/bin/time), and for the Wine runs
# also the CPU of Wine's helper processes (wineserver, services.exe, explorer.exe ...), which reap_all.py
# collects as their reaper, and the Xvfb's CPU.
#
# Usage: bench/windows/vs_linux.sh [WINDOWS_BUILD=build-windows] [LINUX_BUILD=build] [FRAMES=1000] [ROUNDS=3]
#                                  [window|headless] [REG_VALUE...]
#   REG_VALUE  NAME:TYPE:DATA, set under HKCU\Software\Wine\Direct3D in the run's prefix before timing, e.g.
#              csmt:REG_DWORD:0   renderer:REG_SZ:vulkan   MaxVersionGL:REG_DWORD:0x00030002
# A relative build folder is taken from the repository's folder. WINEPREFIX, when set, is used (and changed)
# instead of a fresh prefix of the run's own. VARIANTS="NAME=DIR ...": folders each holding a point_lights.exe
# and its data files (another device build, other shaders), run under Wine in each round as well and shown
# against the build's. PROGRAM=grid_scene: both builds run bench-bin/grid_scene instead of the demo, the demo's
# scene at a grid of POINT_LIGHTS_GRID x POINT_LIGHTS_GRID boxes (export it: both programs read it). Prints
# figures; asserts nothing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
windows_build=${1:-build-windows}
linux_build=${2:-build}
frames=${3:-1000}
rounds=${4:-3}
mode=${5:-window}
shift $(( $# < 5 ? $# : 5 ))
[[ $windows_build = /* ]] || windows_build=$repo/$windows_build
[[ $linux_build = /* ]] || linux_build=$repo/$linux_build
program_dir=bin program=point_lights
[ "${PROGRAM:-}" = grid_scene ] && program_dir=bench-bin program=grid_scene
for file in "$windows_build/$program_dir/$program.exe" "$windows_build/bin/d3d11_floor.exe" \
    "$linux_build/$program_dir/$program"; do
    [ -x "$file" ] || [ -f "$file" ] || { echo "no $file: build first" >&2; exit 1; }
done
reaper=$repo/bench/windows/reap_all.py

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/linux" "$work/wine"
for name in NormalMesh_PointLight6_PhongVS.vso NormalMesh_PointLight6_PhongPS.pso NormalBox.mqo; do
    ln -s "$linux_build/bin/$name" "$work/linux/$name"
    ln -s "$windows_build/bin/$name" "$work/wine/$name"
done
# Under the demo's name, whichever program runs.
ln -s "$linux_build/$program_dir/$program" "$work/linux/point_lights"
ln -s "$windows_build/$program_dir/$program.exe" "$work/wine/point_lights.exe"
ln -s "$windows_build/bin/d3d11_floor.exe" "$work/wine/"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
export LP_NUM_THREADS=4 VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installers
export WINEPREFIX=${WINEPREFIX:-$work/prefix}

# The prefix; its helpers are reaped here too, so that they are gone before the first timed run. Without a
# window manager Wine's windows are unmanaged, so that closing one does not wait for one.
"$reaper" "$work/boot" wineboot -i >/dev/null 2>&1
"$reaper" "$work/boot" sh -c 'wine reg add "HKCU\Software\Wine\X11 Driver" /v Managed /d N /f' >/dev/null 2>&1
for value in "$@"; do
    IFS=: read -r name type data <<<"$value"
    "$reaper" "$work/boot" wine reg add 'HKCU\Software\Wine\Direct3D' /v "$name" /t "$type" /d "$data" /f \
        >/dev/null 2>&1
    echo "Direct3D setting: $name = $data"
done

declare -A variant_dirs
variant_names=()
for variant in ${VARIANTS:-}; do
    variant_dirs[${variant%%=*}]=$(cd "${variant#*=}" && pwd)
    variant_names+=("${variant%%=*}")
done

xvfb_cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.4f", ($14 + $15) / hz }' "/proc/$xvfb_pid/stat"; }

# One run of $1 (linux | wine | floor) for $2 frames: prints "wall_s process_cpu_s helpers_cpu_s xvfb_cpu_s".
run_once() {
    local env=(PLATFORM_MAX_FRAMES="$2" PLATFORM_NO_VSYNC=1)
    [ "$mode" = headless ] && env+=(PLATFORM_HEADLESS=1)
    local command
    case $1 in
        linux) command=(./point_lights) ;;
        wine) command=(wine point_lights.exe) ;;
        floor) command=(wine d3d11_floor.exe) ;;
        variant:*) command=(wine point_lights.exe) ;;
    esac
    local dir=$work/wine before after total
    [ "$1" = linux ] && dir=$work/linux
    [[ $1 = variant:* ]] && dir=${variant_dirs[${1#variant:}]}
    before=$(xvfb_cpu)
    (cd "$dir" && env "${env[@]}" "$reaper" "$work/reaped" /usr/bin/time -f "%e %U %S" -o "$work/time" \
        "${command[@]}" >/dev/null 2>&1) || echo "$1 run failed: $(tail -n 3 "$dir/Log.txt" 2>/dev/null)" >&2
    after=$(xvfb_cpu)
    total=$(awk '$1 == "total" { print $2 }' "$work/reaped")
    # The reaper's total holds /usr/bin/time's (the program's tree) and every helper's.
    awk -v total="$total" -v x="$(echo "$after - $before" | bc -l)" \
        '{ printf "%s %.4f %.4f %.4f\n", $1, $2 + $3, total - $2 - $3, x }' "$work/time"
}

# Per-frame figures in ms: (run of FRAMES) - (run of 20). Prints "wall cpu helpers xvfb".
per_frame() {
    local long short
    long=$(run_once "$1" "$frames")
    short=$(run_once "$1" 20)
    echo "$long $short" | awk -v n="$frames" '{ d = (n - 20) / 1000
        printf "%.3f %.3f %.3f %.3f\n", ($1 - $5) / d, ($2 - $6) / d, ($3 - $7) / d, ($4 - $8) / d }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/rows"
for round in $(seq "$rounds"); do
    read -r lw lc _ lx < <(per_frame linux)
    read -r ww wc wh wx < <(per_frame wine)
    read -r fw fc fh fx < <(per_frame floor)
    echo "$lw $lc $lx $ww $wc $wh $wx $fw $fc $fh $fx" >>"$work/rows"
    printf 'round %d: linux %.3f ms %.3f ms CPU | wine %.3f ms %.3f ms CPU +%.3f helpers' \
        "$round" "$lw" "$lc" "$ww" "$wc" "$wh"
    printf ' | floor %.3f ms %.3f ms CPU +%.3f helpers\n' "$fw" "$fc" "$fh"
    for name in "${variant_names[@]}"; do
        read -r vw vc vh _ < <(per_frame "variant:$name")
        echo "$vw $vc $vh $(echo "$vw / $ww" | bc -l) $(echo "$vc / $wc" | bc -l)" >>"$work/variant_$name"
        printf '  variant %s: %.3f ms %.3f ms CPU +%.3f helpers\n' "$name" "$vw" "$vc" "$vh"
    done
done
col() { awk -v c="$1" '{ print $c }' "$work/rows" | median; }
lw=$(col 1) lc=$(col 2) lx=$(col 3) ww=$(col 4) wc=$(col 5) wh=$(col 6) wx=$(col 7)
fw=$(col 8) fc=$(col 9) fh=$(col 10) fx=$(col 11)

echo
echo "medians over $rounds alternating rounds, $frames frames each, $mode, LP_NUM_THREADS=4, PLATFORM_NO_VSYNC=1"
printf '%-30s %9s %9s %9s %10s %11s\n' "per frame (ms)" linux wine floor wine/linux floor/linux
row() {
    printf '%-30s %9.3f %9.3f %9.3f %9.2fx %10.2fx\n' "$1" "$2" "$3" "$4" \
        "$(echo "$3 / $2" | bc -l)" "$(echo "$4 / $2" | bc -l)"
}
row "wall" "$lw" "$ww" "$fw"
row "process CPU" "$lc" "$wc" "$fc"
row "process + Wine helpers CPU" "$lc" "$(echo "$wc + $wh" | bc -l)" "$(echo "$fc + $fh" | bc -l)"
printf '%-30s %9s %9.3f %9.3f\n' "Wine helpers CPU" "-" "$wh" "$fh"
printf '%-30s %9.3f %9.3f %9.3f\n' "X server CPU" "$lx" "$wx" "$fx"
printf '%-30s %9s %9.3f %9s\n' "wine - floor: wall" "" "$(echo "$ww - $fw" | bc -l)" ""
printf '%-30s %9s %9.3f %9s\n' "wine - floor: process CPU" "" "$(echo "$wc - $fc" | bc -l)" ""
for name in "${variant_names[@]}"; do
    vcol() { awk -v c="$1" '{ print $c }' "$work/variant_$name" | median; }
    printf 'variant %-12s wall %.3f ms (%.2fx linux, %.2fx wine per round)' \
        "$name" "$(vcol 1)" "$(echo "$(vcol 1) / $lw" | bc -l)" "$(vcol 4)"
    printf ', process CPU %.3f ms (%.2fx, %.2fx), helpers %.3f ms\n' \
        "$(vcol 2)" "$(echo "$(vcol 2) / $lc" | bc -l)" "$(vcol 5)" "$(vcol 3)"
done
