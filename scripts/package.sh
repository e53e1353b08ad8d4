#!/usr/bin/env bash
# Builds the release Debian packages from a clean build directory and leaves
# them in build/packages/: the shared library, its development files, the
# programs with their man pages, the Python module and the HTML reference.
# Then checks them with lintian, which must report no error.
# Environment: PACKAGE_BUILD_DIR (default build-package), the build directory,
# emptied first; extra arguments go to the CMake configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --package

build=${PACKAGE_BUILD_DIR:-build-package}
out=$PWD/build/packages
rm -rf "$build" "$out"
mkdir -p "$out"

# ccache when installed: the library objects of a test build are reused.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Binaries are linked read-only after relocation, bound at start, as Debian's
# are. The compile flags are those of the test build, so that ccache serves
# its objects.
ldflags="-Wl,-z,relro -Wl,-z,now"
# Installed for /usr: the library in the multiarch folder, which the dynamic
# linker searches, so that the programs carry no run path; the Python module
# where Debian's python3 finds packages of every Python 3 version.
cmake -S . -B "$build" -G Ninja "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DLUMEN_BUILD_EXAMPLES=OFF \
  -DLUMEN_BUILD_PYTHON=ON -DLUMEN_INSTALL_DOCS=ON -DLUMEN_DEB_PACKAGING=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_RPATH=ON \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
  -DLUMEN_PYTHON_INSTALL_DIR=lib/python3/dist-packages -DCMAKE_INSTALL_DOCDIR=share/doc/lumen-doc \
  "$@"
cmake --build "$build" --parallel "$(nproc)"
(cd "$build" && cpack -G DEB -B "$out")
rm -rf "$out/_CPack_Packages"

# Every installed file is in a package: an install rule without a component
# would be left out silently.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" >/dev/null
(cd "$stage" && find . ! -type d | sed 's|^\./|/|' | sort) >"$stage.installed"
for deb in "$out"/*.deb; do dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|'; done | sort -u >"$stage.packaged"
missing=$(comm -23 "$stage.installed" "$stage.packaged")
rm -f "$stage.installed" "$stage.packaged"
if [ -n "$missing" ]; then
  echo "package: installed but in no package:" >&2
  echo "$missing" >&2
  exit 1
fi

echo "package: built"
for deb in "$out"/*.deb; do
  printf '  %s\n' "$(basename "$deb")"
done

# lintian: errors fail; warnings are listed (the README says which remain).
if command -v lintian >/dev/null; then
  report=$(lintian --tag-display-limit 0 "$out"/*.deb 2>&1 || true)
  if [ -n "$report" ]; then echo "$report"; fi
  if grep -q '^E:' <<<"$report"; then
    echo "package: lintian reports errors" >&2
    exit 1
  fi
  echo "package: lintian reports no errors"
fi
