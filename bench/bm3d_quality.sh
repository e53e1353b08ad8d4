#!/usr/bin/env bash
# Builds bm3d_quality and prints its table of PSNR and seconds per image at
# sigma 15, 25 and 50 (8-bit clipped noise, fixed seed), with OpenCV's
# non-local means beside BM3D when OpenCV is installed (scripts/setup.sh --bench).
# Images: the arguments, else every PNG of $IMAGES (default ../shared/images).
# Options of the program (--threads N, --sigmas 15,25,50, --fast, --no-clip) go in $BENCH_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
IMAGES=${IMAGES:-../shared/images}
if [ $# -gt 0 ]; then images=("$@"); else images=("$IMAGES"/*.png); fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMEN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD_DIR" --target bm3d_quality --parallel "$(nproc)" >/dev/null
# shellcheck disable=SC2086
"$BUILD_DIR/bench/bm3d_quality" ${BENCH_ARGS:-} "${images[@]}"
