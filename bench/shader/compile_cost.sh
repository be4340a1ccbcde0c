#!/usr/bin/env bash
# How long lavapipe takes to its first frame with a pixel shader holding an array of N elements, and its peak
# RSS: the figures behind the array bounds of platform/gpu/vulkan/spirv_check.cpp. The driver's shader cache
# is off, so each run compiles. A shader past a bound is refused at load, so its line shows the refusal and
# the run's time without the compile (the figures past the bounds in spirv_check.cpp were taken before the
# bounds were set). Prints figures, asserts nothing. Usage: bench/shader/compile_cost.sh [build]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# kind: const (a constant float array, one dynamic read), const4 (the same of vec4), reads16 (16 dynamic reads of
# a constant float array), function (a function-local float array written in a loop), sines (a chain of vec4
# sines), madds (a chain of vec4 multiply-adds).
shader() {
  python3 - "$1" "$2" <<'PY'
import random, sys
kind, n = sys.argv[1], int(sys.argv[2])
random.seed(n)
index = "int(gl_FragCoord.x * 7.0 + gl_FragCoord.y)"
if kind in ("const", "reads16"):
    values = ",".join("%.6f" % random.random() for _ in range(n))
    decl = f"const float big[{n}] = float[{n}]({values});"
    reads = " + ".join(f"big[(i * {k + 3} + {k}) % {n}]" for k in range(16 if kind == "reads16" else 1))
    body = f"int i = {index}; color = vec4({reads});"
elif kind == "const4":
    values = ",".join("vec4(%.6f)" % random.random() for _ in range(n))
    decl = f"const vec4 big[{n}] = vec4[{n}]({values});"
    body = f"color = big[{index} % {n}];"
elif kind in ("sines", "madds"):
    decl = ""
    step = "v = sin(v.yzwx * %f) + v;" if kind == "sines" else "v = v.yzwx * %f + v * v;"
    body = "vec4 v = gl_FragCoord; " + " ".join(step % (1 + k * 1e-4) for k in range(n)) + " color = v;"
else:
    decl = ""
    body = (f"float big[{n}]; for (int k = 0; k < {n}; ++k) big[k] = float(k) * gl_FragCoord.y; "
            f"color = vec4(big[{index} % {n}]);")
print(f"#version 450\nlayout(location = 0) out vec4 color;\n{decl}\nvoid main() {{ {body} }}")
PY
}

printf '%-9s %7s %10s %10s\n' kind N seconds "peak RSS"
for run in "const 250" "const 500" "const 1000" "const4 100" "const4 250" "reads16 64" "reads16 256" \
           "function 1000" "function 4096" "function 65536" "sines 100" "sines 128" "sines 256" "madds 8000"; do
  set -- $run
  dir="$work/$1-$2"
  mkdir -p "$dir"
  cp "$build/bin/NormalBox.mqo" "$build/bin/NormalMesh_PointLight6_PhongVS.vso" "$dir/"
  shader "$1" "$2" > "$dir/ps.frag"
  glslc -O -fshader-stage=frag "$dir/ps.frag" -o "$dir/NormalMesh_PointLight6_PhongPS.pso"
  ( cd "$dir" && MESA_SHADER_CACHE_DISABLE=true VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json \
      PLATFORM_HEADLESS=1 PLATFORM_MAX_FRAMES=1 timeout 300 /usr/bin/time -f '%e %M' -o time.txt \
      "$build/bin/point_lights" > /dev/null 2>&1 || true )
  read -r seconds rss < "$dir/time.txt" || { seconds="timeout"; rss=0; }
  refused=$(grep -oP 'failed: \K.*' "$dir/Log.txt" || true)
  printf '%-9s %7s %10s %7s MB  %s\n' "$1" "$2" "$seconds" "$((rss / 1024))" "${refused:+refused: $refused}"
done
