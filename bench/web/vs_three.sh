#!/usr/bin/env bash
# Our page against the same scene in three.js, alternately in headless Chromium on SwiftShader with
# requestAnimationFrame unthrottled: ms and Chromium CPU per frame and the ratios (bench/web/vs_three.py).
# Usage: bench/web/vs_three.sh WEB_BIN [ROUNDS=5] [SECONDS=5] [PEER_DIR] [vs_three.py options, e.g.
#        --pages three,demo,demo-novsync  --flag=--use-angle=vulkan  --extra flat=DIR --pages three,demo:flat]
#   The grid scene beside the peer's ?grid=G, each grid in every round, with a table at the end:
#     bench/web/vs_three.sh build-web/bench-bin/grid_page 3 4 '' --grids 3,10,30
#   and another build's grid page beside it: ... --extra before=OTHER/bench-bin/grid_page --pages three,demo,demo:before
#   WEB_BIN   the browser build's bin (emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release && cmake
#             --build build-web)
#   PEER_DIR  the three.js page: a folder whose index.html draws the scene with three.js from
#             node_modules/three (its package.json names the version) and counts frames in
#             window.framesPresented. The project ships none; the default is the peers folder beside the
#             repository (../shared/peers/threejs). Where node_modules is missing, npm installs it into a
#             temporary copy.
# Needs: chromium, chromium-driver, python3-selenium, npm. Prints figures; asserts nothing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
web_bin=$(cd "${1:?usage: vs_three.sh WEB_BIN [ROUNDS] [SECONDS] [PEER_DIR] [options]}" && pwd)
rounds=${2:-5}
seconds=${3:-5}
peer=${4:-$repo/../shared/peers/threejs}
shift $(( $# < 4 ? $# : 4 ))
if [ ! -f "$peer/index.html" ]; then
    echo "no three.js page at $peer: give the folder of one as the fourth argument (the project ships" \
        "none; the peers folder beside the repository has one, ../shared/peers/threejs)" >&2
    exit 1
fi
peer=$(cd "$peer" && pwd)
work=
trap '[ -n "$work" ] && rm -rf "$work"' EXIT
if [ -f "$peer/package.json" ] && [ ! -d "$peer/node_modules/three" ]; then
    work=$(mktemp -d)
    cp -r "$peer"/. "$work"/
    chmod -R u+w "$work"
    (cd "$work" && npm install --no-audit --no-fund >/dev/null)
    peer=$work
fi
/usr/bin/python3 "$repo/bench/web/vs_three.py" "$web_bin" "$peer" --rounds "$rounds" --seconds "$seconds" "$@"
