#!/usr/bin/env bash
# Builds the release archives into dist/ with CPack, from Release builds of their own (build-release,
# build-release-windows, build-release-web), built side by side:
#   dist/point-lights-<version>-linux-x86_64.tar.gz
#   dist/point-lights-<version>-windows-x86_64.zip
#   dist/point-lights-<version>-web.zip
# Each unpacks into one folder: the program (stripped), its data files, LICENSE and README.txt; nothing of the
# tests or benchmarks (cmake/release.cmake).
# Usage: scripts/package.sh [linux] [windows] [web]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
systems=("$@")
[ "${#systems[@]}" -gt 0 ] || systems=(linux windows web)
release=(-DCMAKE_BUILD_TYPE=Release -DPOINT_LIGHTS_BUILD_TESTS=OFF -DPOINT_LIGHTS_BUILD_BENCH=OFF
         -DPOINT_LIGHTS_INSTALL=OFF)

# Configures and builds one system's release tree; its output goes to DIR/package.log.
build_one() {
    local system=$1 dir=build-release
    case $system in
        linux) cmake -S . -B "$dir" "${release[@]}" ;;
        windows)
            dir=build-release-windows
            local toolchain=() prefix=()
            [ -e "$dir/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
            # The Windows test build's Wine prefix, where there is one: a new prefix costs half a minute.
            [ -e build-windows/wineprefix/.point_lights_ready ] && prefix=(-DPOINT_LIGHTS_WINEPREFIX="$PWD/build-windows/wineprefix")
            cmake -S . -B "$dir" "${toolchain[@]}" "${prefix[@]}" "${release[@]}" ;;
        web) dir=build-release-web; emcmake cmake -S . -B "$dir" "${release[@]}" ;;
        *) echo "unknown system $system: linux, windows or web" >&2; return 2 ;;
    esac
    cmake --build "$dir" -j "$jobs"
    rm -rf "$dir/cpack"
    (cd "$dir" && cpack -B "$PWD/cpack")
    mv "$dir"/cpack/point-lights-* dist/
}

mkdir -p dist build-release-logs
pids=()
for system in "${systems[@]}"; do
    build_one "$system" >"build-release-logs/$system.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!systems[@]}"; do
    if wait "${pids[$i]}"; then
        sed -n 's|^CPack: - package: .*/\(point-lights-.*\) generated\.$|dist/\1|p' "build-release-logs/${systems[$i]}.log"
    else
        status=1
        echo "${systems[$i]}: the release build failed; the end of build-release-logs/${systems[$i]}.log:" >&2
        tail -n 20 "build-release-logs/${systems[$i]}.log" >&2
    fi
done
exit "$status"
