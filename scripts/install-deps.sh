#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the demo and the tests need.
# Usage: scripts/install-deps.sh [--tests]   (as root or with sudo)
set -euo pipefail

run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  cmake g++ make pkg-config
  libglfw3-dev libx11-dev libx11-xcb-dev libxext-dev libvulkan-dev mesa-vulkan-drivers glslc spirv-tools
  libstb-dev  # the zip inflate of .mqoz archives and the PNG writer of captures
  libpng-dev libjpeg62-turbo-dev zlib1g-dev  # texture decoding
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  vulkan-validationlayers
  xvfb openbox wmctrl xdotool x11-utils imagemagick libx11-dev
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64
  emscripten spirv-cross chromium chromium-driver python3-selenium
  python3-pil  # the JPEG cases of the system image decoders' tests
  time bc  # the benchmark scripts
)

wanted=("${packages[@]}")
if [ "${1:-}" = "--tests" ]; then wanted+=("${test_packages[@]}"); fi

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  run apt-get update -q
  run apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
