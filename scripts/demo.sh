#!/usr/bin/env bash
# The main job: installs what is missing, builds bm3dlauncher, writes a sample
# parameter file beside it and runs it. Until a real BM3D program is named in
# the parameter file, a small stand-in script plays its part: it reports its
# arguments and copies the input image to the output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target bm3dlauncher --parallel "$(nproc)"

demo=$(cd "$BUILD_DIR" && pwd)/demo
mkdir -p "$demo"
cp "$BUILD_DIR/bm3dlauncher" "$demo/bm3dlauncher"

# A 4 x 4 grey image as a plain PGM file, the stand-in's input.
printf 'P2\n4 4\n255\n10 200 30 40\n50 60 250 80\n90 100 110 5\n130 140 150 160\n' > "$demo/noisy.pgm"
rm -f "$demo/denoised.pgm"

cat > "$demo/bm3d-standin.sh" <<'STANDIN'
#!/bin/sh
# Stand-in for a BM3D program: arguments are input image, noise level, output image.
echo "stand-in BM3D: input '$1', sigma '$2', output '$3', working in $(pwd)" >&2
seq 1 100000            # a chatty program: bm3dlauncher discards its standard output
cp "$1" "$3"
STANDIN
chmod +x "$demo/bm3d-standin.sh"

# The stand-in works in its own folder, so the images are named relative to it:
# the launcher cuts IN and OUT at spaces, which a folder name may hold. The
# program's path is written with the XML special characters escaped.
xml_escape() { printf '%s' "$1" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'; }
cat > "$demo/bm3dlauncherPAR.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<BM3D>
  <IN Value="noisy.pgm"/>
  <OUT Value="denoised.pgm"/>
  <OUTPREV Value="previous.pgm"/>
  <sigma Value="25"/>
  <fnBM3D Value="$(xml_escape "$demo/bm3d-standin.sh")"/>
</BM3D>
XML

echo "running $demo/bm3dlauncher with $demo/bm3dlauncherPAR.xml"
status=0
"$demo/bm3dlauncher" || status=$?
echo "bm3dlauncher exit status: $status"
if [ -f "$demo/denoised.pgm" ]; then echo "output written: $demo/denoised.pgm"; fi
exit "$status"
