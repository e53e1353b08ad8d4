#!/usr/bin/env bash
# Rebuilds the README's gallery under docs/gallery/ from the sample images.
#   bash examples/render/make_gallery.sh [BUILD_DIR] [IMAGES_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
IMAGES=${2:-/work/shared/images}
cmake --build "$BUILD_DIR" --target render_example
render="$BUILD_DIR/examples/render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" "$IMAGES/camera.png" "$work/camera"
"$render" --make16 "$IMAGES/camera.png" "$work/camera16.tif"
"$render" "$work/camera16.tif" "$work/camera16"
mkdir -p docs/gallery
for r in grey grey_inv glow glow_inv jet jet_inv cyclic; do
  cp "$work/camera/ramp_$r.png" "docs/gallery/ramp_$r.png"
done
cp "$work/camera/pan_zoom.png" docs/gallery/pan_zoom.png
cp "$work/camera16/plain.png" docs/gallery/16bit_plain.png
cp "$work/camera16/adaptive.png" docs/gallery/16bit_adaptive.png
du -ch docs/gallery/*.png | tail -1
