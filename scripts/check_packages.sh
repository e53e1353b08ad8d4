#!/usr/bin/env bash
# Checks what scripts/package.sh built, as users install it:
# - the Debian packages of build/packages/, unpacked with dpkg-deb -x into a
#   temporary root, run from there: `lumen --version`, the Python module
#   writing a small noisy image, `bm3d` denoising it, a program built with
#   find_package(lumen) against the root; the man pages are there;
# - `pip install .` into a temporary virtual environment that sees the
#   system's packages, and the installed module importing and running.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
# Debian's interpreter: the packages are built for it (a python3 of pyenv
# or the like may come first on PATH).
py=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_packages: $*" >&2; exit 1; }

version=$(sed -n 's/^project(lumen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

# ------------------------------------------------------------- packages
shopt -s nullglob
debs=(build/packages/*.deb)
[ ${#debs[@]} -gt 0 ] || fail "no packages in build/packages (run scripts/package.sh)"
root=$work/root
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
export LD_LIBRARY_PATH=$root/usr/lib/$multiarch
export PYTHONPATH=$root/usr/lib/python3/dist-packages
bin=$root/usr/bin

for prog in bm3dlauncher bm3d lumen; do
  test -x "$bin/$prog" || fail "no $prog in the packages"
  test -s "$root/usr/share/man/man1/$prog.1.gz" || fail "no man page for $prog"
done
test -e "$root/usr/include/lumen/lumen.hpp" || fail "no headers in the packages"
test -e "$root/usr/lib/$multiarch/pkgconfig/lumen.pc" || fail "no lumen.pc in the packages"
# The programs find the library through the dynamic linker, not a run path.
for f in "$bin"/* "$root"/usr/lib/python3/dist-packages/lumen/_lumen*.so; do
  if grep -q 'R[UN]*PATH' <<<"$(readelf -d "$f")"; then fail "$f carries a run path"; fi
done
grep -q "liblumen[^ ]* => $LD_LIBRARY_PATH/liblumen" <<<"$(ldd "$bin/bm3d")" || fail "bm3d does not use the unpacked liblumen"

[ "$("$bin/lumen" --version)" = "lumen $version" ] || fail "lumen --version says '$("$bin/lumen" --version)'"

# A 64 x 64 grey picture with noise of sigma 20, written and read back by
# the unpacked Python module; bm3d must bring it closer to the clean one.
cd "$work"
"$py" - <<'EOF'
import numpy as np
import lumen
assert lumen.__file__.startswith(__import__("os").environ["PYTHONPATH"]), lumen.__file__
y, x = np.mgrid[0:64, 0:64]
clean = (128 + 80 * np.sin(x / 7.0) * np.cos(y / 9.0)).round().astype(np.uint8)
noisy = np.clip(clean + np.random.default_rng(1).normal(0, 20, clean.shape), 0, 255).round().astype(np.uint8)
lumen.write("clean.png", clean)
lumen.write("noisy.png", noisy)
EOF
"$bin/bm3d" noisy.png 20 denoised.png || fail "bm3d failed"
"$py" - "$version" <<'EOF'
import sys
import numpy as np
import lumen

def load(path):
    r = lumen.read(path)
    return np.asarray(r[0] if isinstance(r, tuple) else r, dtype=np.float64)

def psnr(a, b):
    return 10 * np.log10(255.0**2 / np.mean((a - b) ** 2))

clean, noisy, denoised = load("clean.png"), load("noisy.png"), load("denoised.png")
before, after = psnr(clean, noisy), psnr(clean, denoised)
print(f"unpacked packages: lumen {lumen.__version__}, bm3d {before:.2f} dB -> {after:.2f} dB")
assert lumen.__version__ == sys.argv[1], lumen.__version__
assert after > before + 3, (before, after)
EOF
cd "$src"

# The development package: a separate project built against the unpacked root
# through find_package(lumen), reading and writing images.
cmake -S tests/install/consumer -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
grep -qx "lumen_DIR:PATH=$root/usr/lib/$multiarch/cmake/lumen" "$work/consumer/CMakeCache.txt" \
  || fail "the consumer did not find the unpacked CMake package"
cmake --build "$work/consumer" >/dev/null
mkdir -p "$work/copies"
"$work/consumer/app" tests/data/images/rgb.png tests/data/tiff/grey8.tif "$work/copies" >/dev/null \
  || fail "a program built against liblumen-dev failed"
echo "unpacked packages: a program built with find_package(lumen) against them runs"
unset LD_LIBRARY_PATH PYTHONPATH

# ------------------------------------------------------------- pip
"$py" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index "$src"
cd "$work"
"$work/venv/bin/python" - "$version" "$work/venv" <<'EOF'
import sys
from importlib import metadata
import numpy as np
import lumen
assert lumen.__file__.startswith(sys.argv[2]), lumen.__file__
assert lumen.__version__ == sys.argv[1] == metadata.version("lumen"), lumen.__version__
meta = metadata.metadata("lumen")
assert meta["License"] and meta["Summary"], dict(meta)
image = (np.arange(64 * 64).reshape(64, 64) % 251).astype(np.uint8)
assert lumen.box_mean(image, 2).shape == image.shape
print(f"pip install: lumen {lumen.__version__} in {lumen.__file__}")
EOF
cd "$src"
echo "check_packages: packages and pip install work"
