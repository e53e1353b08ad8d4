#!/usr/bin/env bash
# Installs the Debian packages that lumen needs to build, test and run, and the
# French and English locales the number-format tests use. Installs only what is
# missing; safe to run again. Works as root, or through sudo otherwise.
# Options: --with-docs also installs Doxygen for the `doc` target; --bench also
# installs OpenCV, tifffile and oneTBB, which only the benchmarks use as the
# peers they measure against (the library never links them); --package also
# installs what scripts/package.sh needs to build and check the Debian packages.
set -euo pipefail

PACKAGES=(
  g++ make cmake ninja-build pkg-config
  libpugixml-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libpng-dev libjpeg-dev libtiff-dev libcli11-dev
  libfreetype-dev libfontconfig-dev fonts-liberation
  locales
  clang libclang-rt-14-dev
  python3-dev python3-numpy python3-pybind11 python3-pytest
  python3-dask python3-distributed
  help2man
  python3-venv python3-pip python3-setuptools python3-wheel
)
# Optional: a reference for the Python tests, installed when the archive has it.
OPTIONAL_PACKAGES=(python3-skimage)
for arg in "$@"; do
  case "$arg" in
    --with-docs) PACKAGES+=(doxygen) ;;
    --bench) PACKAGES+=(libopencv-dev python3-tifffile libtbb-dev) ;;
    --package) PACKAGES+=(doxygen dpkg-dev file lintian ccache) ;;
    *) echo "setup: unknown option $arg (known: --with-docs, --bench, --package)" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

for p in "${OPTIONAL_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
     && apt-cache show "$p" >/dev/null 2>&1; then
    "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p" >/dev/null || true
  fi
done

# Locales for the French and English number formats.
need_locale=()
for l in fr_FR.UTF-8 en_US.UTF-8; do
  norm=$(echo "$l" | tr 'A-Z' 'a-z' | sed 's/-//g')
  if ! locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/-//g' | grep -qx "$norm"; then
    need_locale+=("$l")
  fi
done
if [ ${#need_locale[@]} -gt 0 ]; then
  for l in "${need_locale[@]}"; do
    if ! grep -q "^$l UTF-8" /etc/locale.gen 2>/dev/null; then
      echo "$l UTF-8" | "${SUDO[@]}" tee -a /etc/locale.gen >/dev/null
    fi
  done
  "${SUDO[@]}" locale-gen >/dev/null
fi
echo "setup: all packages present"
