#!/usr/bin/env bash
# The committed icon files are what tools/icon/make_icon.py draws: none was edited by hand or left stale.
set -euo pipefail
root=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
python3 "$root/tools/icon/make_icon.py" "$work" "$work/window_icon.inc"
for file in point_lights.png point_lights.ico; do
    cmp "$work/$file" "$root/assets/icon/$file" || { echo "assets/icon/$file is not the script's drawing"; exit 1; }
done
cmp "$work/window_icon.inc" "$root/platform/os/window_icon.inc" ||
    { echo "platform/os/window_icon.inc is not the script's drawing"; exit 1; }
echo "ok: the icon files are the script's drawing"
