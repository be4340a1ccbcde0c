#!/usr/bin/env bash
# A program of one's own on the platform (program/), built the three ways a user builds one, each drawing a
# frame 30 byte-identical to the demo's:
#   subdirectory  add_subdirectory of the source tree: only the platform is built, the user's cache keeps its
#                 own build type, and the platform's internal headers are out of the program's reach
#   package       cmake --install of BUILD into a prefix, then find_package(PointLights CONFIG)
#   pkg-config    the same prefix, one compiler line with pkg-config's flags
# Usage: outside_test.sh SOURCE_ROOT BUILD WORK   (BUILD: this build tree, with the demo built)
set -euo pipefail
root=$1 build=$2 work=$3
jobs=${POINT_LIGHTS_TEST_JOBS:-4}
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Frame 30 of PROGRAM run headless in a folder of its own holding its data files (from DATA_DIR).
frame30() {
    local program=$1 data_dir=$2 run=$3
    mkdir -p "$run"
    cp "$data_dir"/{NormalMesh_PointLight6_PhongVS.vso,NormalMesh_PointLight6_PhongPS.pso,NormalBox.mqo} "$run/"
    (cd "$run" && PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=30 PLATFORM_CAPTURE_DIR=frames PLATFORM_CAPTURE_FRAMES=30 \
        "$program" >"$run/output.txt" 2>&1) || fail "$program: exit code $?: $(cat "$run/output.txt")"
    [ -f "$run/frames/frame-000030.png" ] || fail "$program drew no frame 30: $(cat "$run/Log.txt")"
}

frame30 "$build/bin/point_lights" "$build/bin" "$work/demo-run"
expected=$work/demo-run/frames/frame-000030.png
same_as_demo() {
    cmp -s "$expected" "$1/frames/frame-000030.png" || fail "$2: frame 30 differs from the demo's"
    echo "ok: $2 draws the demo's frame 30"
}

# add_subdirectory, configured as a user would, with no build type: the platform must not force one.
sub=$work/subdirectory
cmake -S "$root/tests/outside_project/program" -B "$sub" -DPOINT_LIGHTS_SOURCE="$root" \
    -DPOINT_LIGHTS_MODEL="$root/assets/NormalBox.mqo" >"$work/subdirectory.log" 2>&1 ||
    fail "configure (subdirectory): $(tail -20 "$work/subdirectory.log")"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$sub/CMakeCache.txt")
[ -z "$build_type" ] || fail "the platform set the user's CMAKE_BUILD_TYPE to $build_type"
cmake --build "$sub" -j "$jobs" >>"$work/subdirectory.log" 2>&1 || fail "build (subdirectory): $(tail -20 "$work/subdirectory.log")"
for target in point_lights demo_tests core_tests frame_bench platform_core_seam_check; do
    ! cmake --build "$sub" --target help | grep -qw "$target" || fail "the user's build has the platform's $target"
done
if cmake --build "$sub" --target internal_header_probe >"$work/probe.log" 2>&1; then
    fail "a program compiled with an internal header"
fi
grep -q "core/log_file.h" "$work/probe.log" || fail "the probe failed for another reason: $(tail -5 "$work/probe.log")"
frame30 "$sub/bin/outside_program" "$sub/bin" "$work/subdirectory-run"
same_as_demo "$work/subdirectory-run" "add_subdirectory"

# The installed package, from this build tree.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "install: $(tail -20 "$work/install.log")"
[ "$(ls "$prefix")" = "$(printf 'include\nlib')" ] || fail "the install put more than include/ and lib/: $(ls "$prefix")"
[ ! -e "$prefix/include/point_lights/core" ] && [ -f "$prefix/include/point_lights/platform.h" ] ||
    fail "the installed headers: $(find "$prefix/include")"
pkg=$work/package
cmake -S "$root/tests/outside_project/program" -B "$pkg" -DPOINT_LIGHTS_FROM=package -DCMAKE_PREFIX_PATH="$prefix" \
    -DPOINT_LIGHTS_MODEL="$root/assets/NormalBox.mqo" \
    -DCMAKE_BUILD_TYPE=Release >"$work/package.log" 2>&1 || fail "configure (package): $(tail -20 "$work/package.log")"
cmake --build "$pkg" -j "$jobs" >>"$work/package.log" 2>&1 || fail "build (package): $(tail -20 "$work/package.log")"
if cmake --build "$pkg" --target internal_header_probe >"$work/probe.log" 2>&1; then
    fail "a program of the installed package compiled with an internal header"
fi
frame30 "$pkg/bin/outside_program" "$pkg/bin" "$work/package-run"
same_as_demo "$work/package-run" "find_package"

# pkg-config's flags on one compiler line; the shaders as the package built them.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion point-lights)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
    fail "point-lights.pc's version: $(pkg-config --modversion point-lights)"
# shellcheck disable=SC2046  # the flags are words
c++ -std=c++17 -O2 -o "$work/pkg_config_program" "$root/tests/outside_project/program/main.cpp" \
    $(pkg-config --cflags --libs point-lights) 2>"$work/pkg-config.log" || fail "c++ with pkg-config: $(tail -20 "$work/pkg-config.log")"
frame30 "$work/pkg_config_program" "$pkg/bin" "$work/pkg-config-run"
same_as_demo "$work/pkg-config-run" "pkg-config"
