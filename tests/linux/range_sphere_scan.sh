#!/usr/bin/env bash
# On demand: the demo headless for frames 1..LAST with both shader pairs on one Vulkan driver, every frame
# captured, and the frames where the demo's pair differs from the full-equation pair by more than 1/255
# (range spheres are where they did). The captures stay in OUT/demo and OUT/full for other comparisons
# (build/test-bin/frame_diff OUT_A/demo OUT_B/demo 1 LAST 2 compares two drivers).
#   tests/linux/range_sphere_scan.sh BUILD OUT [LAST=1200] [ICD=lavapipe's]
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
last=${3:-1200}
icd=${4:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}
cmake --build "$build" --target frame_diff point_lights demo_data >/dev/null
frames=$(seq -s, 1 "$last")
for pair in demo full; do
  dir=$out/$pair
  rm -rf "$dir" && mkdir -p "$dir"
  ln -s "$build/bin/NormalBox.mqo" "$dir/NormalBox.mqo"
  if [ "$pair" = demo ]; then vs=NormalMesh_PointLight6_PhongVS.vso ps=NormalMesh_PointLight6_PhongPS.pso
  else vs=FullLighting_PhongVS.vso ps=FullLighting_PhongPS.pso; fi
  ln -s "$build/bin/$vs" "$dir/NormalMesh_PointLight6_PhongVS.vso"
  ln -s "$build/bin/$ps" "$dir/NormalMesh_PointLight6_PhongPS.pso"
  (cd "$dir" && VK_ICD_FILENAMES=$icd PLATFORM_HEADLESS=1 PLATFORM_NO_VSYNC=1 PLATFORM_MAX_FRAMES=$last \
     PLATFORM_CAPTURE_DIR=. PLATFORM_CAPTURE_FRAMES=$frames "$build/bin/point_lights" >/dev/null 2>&1)
done
echo "demo pair against the full pair, $icd:"
"$build/test-bin/frame_diff" "$out/demo" "$out/full" 1 "$last" 1
