#!/usr/bin/env bash
# The main job, end to end: installs what is missing, builds bm3dlauncher,
# bm3d and lumen, adds Gaussian noise (sigma 25, fixed seed) to the bundled
# grey image data/camera.png, writes a parameter file beside the launcher
# naming the bm3d program installed beside it, runs the launcher, and prints
# the PSNR of the noisy and of the denoised image and where the side-by-side
# picture (noisy | denoised) was written.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
SIGMA=${SIGMA:-25}
SEED=${SEED:-1}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target bm3dlauncher bm3d lumen_cli --parallel "$(nproc)" >/dev/null

build=$(cd "$BUILD_DIR" && pwd)
demo=$build/demo
lumen=$build/apps/lumen
if [ ! -x "$lumen" ]; then
  echo "demo: the lumen program was not built ($lumen)" >&2
  exit 1
fi
mkdir -p "$demo"
# The launcher and bm3d side by side, as an installation puts them.
cp "$build/apps/bm3dlauncher" "$demo/bm3dlauncher"
cp "$build/apps/bm3d" "$demo/bm3d"
rm -f "$demo/noisy.png" "$demo/denoised.png" "$demo/side_by_side.png"

"$lumen" noise data/camera.png "$SIGMA" "$demo/noisy.png" --seed "$SEED"

# The launcher starts bm3d in bm3d's own folder, so the images are named
# relative to it (the launcher cuts IN and OUT at spaces, which a folder name
# may hold). The program's path is written with the XML special characters escaped.
xml_escape() { printf '%s' "$1" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'; }
cat > "$demo/bm3dlauncherPAR.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<BM3D>
  <IN Value="noisy.png"/>
  <OUT Value="denoised.png"/>
  <OUTPREV Value="previous.png"/>
  <sigma Value="$SIGMA"/>
  <fnBM3D Value="$(xml_escape "$demo/bm3d")"/>
</BM3D>
XML

echo "running $demo/bm3dlauncher with $demo/bm3dlauncherPAR.xml"
start=$(date +%s%N)
status=0
"$demo/bm3dlauncher" || status=$?
end=$(date +%s%N)
echo "bm3dlauncher exit status: $status"
if [ "$status" -ne 0 ] || [ ! -f "$demo/denoised.png" ]; then
  echo "no denoised image was written" >&2
  exit 1
fi
ms=$(( (end - start) / 1000000 ))
printf 'denoised in %d.%01d s\n' $((ms / 1000)) $(((ms % 1000) / 100))
noisy_psnr=$("$lumen" psnr data/camera.png "$demo/noisy.png")
denoised_psnr=$("$lumen" psnr data/camera.png "$demo/denoised.png")
echo "noisy    (sigma $SIGMA, seed $SEED): $noisy_psnr"
echo "denoised (bm3d):            $denoised_psnr"
"$lumen" compose --side-by-side "$demo/noisy.png" "$demo/denoised.png" "$demo/side_by_side.png"
echo "side by side (noisy | denoised): $demo/side_by_side.png"
