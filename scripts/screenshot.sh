#!/usr/bin/env bash
# Shows the real window on a virtual X server and saves a picture of it in docs/window.png;
# then, from the bundled sample, the window beside its 3D view with a tool's path
# (docs/window-3d.png), the 3D view's simulated carving (docs/window-3d-deviation.png) and the
# command line's deviation map of the same program (docs/sample-deviation.png).
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default build/release; the window is built if needed)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target vantorel vantorel-screenshots vantorel-cli >/dev/null

# A copy in a folder of its own starts with no Data.ini, so the picture shows a first start.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/ui/vantorel" "$work/"

xvfb-run -a -s "-screen 0 1280x1024x24" bash -s "$work" <<'INNER'
set -euo pipefail
work=$1
"$work/vantorel" &
pid=$!
id=""
for _ in $(seq 100); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"Vantorel Program": \("vantorel"/ {print $1; exit}')
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "the window did not appear" >&2; kill "$pid"; exit 1; }
sleep 1  # let it paint
import -window "$id" "$work/window.png"
kill "$pid"
wait "$pid" 2>/dev/null || true
INNER
convert "$work/window.png" -strip docs/window.png
echo "docs/window.png: $(identify -format '%wx%h' docs/window.png)"

# The 3D view, drawn by Mesa's software renderer: the sample chosen by its bare name in a
# folder of its own, so the window shows no long path.
shots=$(mktemp -d)
trap 'rm -rf "$work" "$shots"' EXIT
cp samples/rosette.bmp "$shots/"
root=$PWD
(cd "$shots" && LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$root/$build/ui/vantorel-screenshots" rosette.bmp .)
convert "$shots/window-3d-form.png" "$shots/window-3d-view.png" -gravity north \
  -background '#d0d0d0' +append -strip docs/window-3d.png
convert "$shots/window-3d-deviation.png" -strip docs/window-3d-deviation.png

# The same job's program simulated by the command line: its flat deviation map.
"$build/cli/vantorel-cli" -q --length 125 --work-surface 10 --depth 1.5 --clearance 12 \
  --tool ball:2 --stepover 1 --simulate --output "$shots/rosette.dxf" "$shots/rosette.bmp" \
  >/dev/null || [ $? -eq 3 ]
convert "$shots/rosette.deviation.png" -strip docs/sample-deviation.png
for f in docs/window-3d.png docs/window-3d-deviation.png docs/sample-deviation.png; do
  echo "$f: $(identify -format '%wx%h' "$f")"
done
