#!/usr/bin/env bash
# The Linux release archive of scripts/package.sh, unpacked into an empty folder: one folder holding the
# program (stripped), its data files, LICENSE, README.txt, the desktop entry and its icon, nothing else; run
# from there headless, it draws the demo's frame 30 byte for byte, and it answers --version.
# Usage: linux_archive_test.sh ARCHIVE LINUX_BUILD WORK   (LINUX_BUILD: a build with the demo, the reference)
set -euo pipefail
archive=$(realpath "$1") build=$(realpath "$2") work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "  ok: $*"; }
rm -rf "$work"
mkdir -p "$work/unpacked"
work=$(realpath "$work")
. "$build/system_paths.env"
export VK_ICD_FILENAMES=$POINT_LIGHTS_LAVAPIPE_ICD

tar -xzf "$archive" -C "$work/unpacked"
top=$(basename "$archive" .tar.gz)
listing=$(cd "$work/unpacked" && find . -mindepth 1 | LC_ALL=C sort | paste -sd ' ' -)
wanted="./$top"
for file in LICENSE NormalBox.mqo NormalMesh_PointLight6_PhongPS.pso NormalMesh_PointLight6_PhongVS.vso README.txt \
            point-lights.desktop point-lights.png point_lights; do
    wanted+=" ./$top/$file"
done
[ "$listing" = "$wanted" ] || fail "the archive holds: $listing"
pass "the archive is one folder: the program, its data files, LICENSE, README.txt, the desktop entry and icon"
folder=$work/unpacked/$top
if readelf -S "$folder/point_lights" | grep -q '\.debug_\|\.symtab'; then fail "the program is not stripped"; fi
pass "the program is stripped ($(stat -c %s "$folder/point_lights") bytes)"
grep -qx "StartupWMClass=PointLights" "$folder/point-lights.desktop" || fail "the desktop entry names no window class"
grep -qx "Icon=point-lights" "$folder/point-lights.desktop" || fail "the desktop entry names another icon"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$("$folder/point_lights" --version)" = "Point Lights $version" ] || fail "--version: $("$folder/point_lights" --version)"
pass "the desktop entry names the window's class and the icon; --version says $version"

# The demo's frame 30 from the build, and the unpacked program's, each headless in a folder of its own.
capture=(PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=30 PLATFORM_CAPTURE_DIR=frames PLATFORM_CAPTURE_FRAMES=30)
mkdir -p "$work/reference"
cp "$build"/bin/{point_lights,NormalMesh_PointLight6_PhongVS.vso,NormalMesh_PointLight6_PhongPS.pso,NormalBox.mqo} \
    "$work/reference/"
for dir in "$work/reference" "$folder"; do
    (cd "$dir" && env -u DISPLAY "${capture[@]}" timeout 60 ./point_lights >output.txt 2>&1) ||
        fail "the run in $dir failed: $(cat "$dir/output.txt")"
done
cmp -s "$work/reference/frames/frame-000030.png" "$folder/frames/frame-000030.png" ||
    fail "the unpacked program's frame 30 differs from the build's"
pass "the unpacked program draws the demo's frame 30"
