#!/usr/bin/env bash
# Installs lumen into temporary prefixes and builds a separate project against
# each install, with find_package(lumen CONFIG) and with pkg-config: first the
# build tree under test, then a build of the other kind (static for a shared
# build tree, shared for a static one) configured from the same sources.
# Arguments: build dir, source dir, C++ compiler, extra compile/link flags
# (may be empty), extra configure arguments for the second build (may be empty).
set -euo pipefail
build=$1 src=$2 cxx=$3 flags=${4:-} extra=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
data="$src/tests/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "install check: $*" >&2; exit 1; }

# check_prefix PREFIX KIND: the install holds public headers only, the
# library of the kind asked, and what users need to link it.
check_prefix() {
  local prefix=$1 kind=$2
  test -x "$prefix/bin/bm3dlauncher" || fail "no bm3dlauncher in $prefix"
  test -f "$prefix/include/lumen/lumen.hpp" || fail "no lumen.hpp in $prefix"
  if find "$prefix/include" -path '*/detail/*' | grep -q .; then
    fail "internal headers installed: $(find "$prefix/include" -path '*/detail/*' | head -n3)"
  fi
  local libdir
  libdir=$(dirname "$(find "$prefix" -name lumen.pc | head -n1)")/..
  if [ "$kind" = shared ]; then
    local so
    so=$(find "$libdir" -maxdepth 1 -name 'liblumen.so.*.*.*' | head -n1)
    test -n "$so" || fail "no versioned liblumen.so in $libdir"
    test ! -e "$libdir/liblumen.a" || fail "a shared install also holds liblumen.a"
    readelf -d "$so" | grep -q 'SONAME.*liblumen\.so\.[0-9]' || fail "liblumen.so has no versioned SONAME"
    local syms
    syms=$(nm -DC --defined-only "$so")
    grep -q 'lumen::BoxFilter<double>' <<<"$syms" || fail "explicit instantiations are not exported"
    grep -q 'lumen::GetIntFromTagAttribute' <<<"$syms" || fail "public functions are not exported"
    if grep -q 'lumen::detail::' <<<"$syms"; then fail "lumen::detail symbols are exported"; fi
    if grep -Eq ' [TW] (std|pugi)::' <<<"$syms"; then fail "library internals of std or pugixml are exported"; fi
    # bm3d links the shared library (the launcher carries the few internals it
    # uses) and finds it through its run path, relative to its own folder.
    local needed runpath
    needed=$(readelf -d "$prefix/bin/bm3d" | sed -n 's/.*Shared library: \[\(liblumen[^]]*\)\].*/\1/p')
    runpath=$(readelf -d "$prefix/bin/bm3d" | sed -n 's/.*R[UN]*PATH.*\[\(.*\)\].*/\1/p')
    [ -n "$needed" ] || fail "bm3d does not link liblumen.so"
    [ "$runpath" = '$ORIGIN/../'"$(basename "$libdir")" ] || [ "$runpath" = '$ORIGIN/../lib' ] \
      || fail "bm3d's run path is '$runpath'"
    test -e "$prefix/bin/../lib/$needed" || test -e "$libdir/$needed" || fail "bm3d needs $needed, not installed"
  else
    test -f "$libdir/liblumen.a" || fail "no liblumen.a in $libdir"
    test -z "$(find "$libdir" -maxdepth 1 -name 'liblumen.so*')" || fail "a static install also holds liblumen.so"
  fi
}

# run_consumers PREFIX KIND: the consumer built through find_package and
# through pkg-config reads and writes a PNG and a TIFF.
run_consumers() {
  local prefix=$1 kind=$2 out=$work/out-$2
  mkdir -p "$out"
  cmake -S "$here/consumer" -B "$work/consumer-$kind" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$work/consumer-$kind" >/dev/null
  "$work/consumer-$kind/app" "$data/images/rgb.png" "$data/tiff/grey8.tif" "$out" || fail "find_package consumer ($kind)"

  local pcdir pc_libs pc_flags static_opt=()
  pcdir=$(dirname "$(find "$prefix" -name lumen.pc | head -n1)")
  [ "$kind" = static ] && static_opt=(--static)
  pc_libs=$(PKG_CONFIG_PATH="$pcdir" pkg-config "${static_opt[@]}" --libs lumen)
  pc_flags="$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags lumen) $pc_libs"
  if [ "$kind" = shared ]; then
    # Only the library and what the public headers expose.
    for lib in -lpng -ltiff -ljpeg -lfreetype -lfontconfig; do
      if grep -qw -- "$lib" <<<"$pc_libs"; then fail "pkg-config --libs names $lib for a shared install"; fi
    done
    grep -qw -- -llumen <<<"$pc_libs" || fail "pkg-config --libs does not name -llumen"
    grep -qw -- -lpugixml <<<"$pc_libs" || fail "pkg-config --libs does not name -lpugixml"
  fi
  # shellcheck disable=SC2086
  "$cxx" $flags "$here/consumer/main.cpp" -o "$work/app-pc-$kind" $pc_flags
  rm -f "$out"/copy.*
  LD_LIBRARY_PATH="$pcdir/.." "$work/app-pc-$kind" "$data/images/rgb.png" "$data/tiff/grey8.tif" "$out" \
    || fail "pkg-config consumer ($kind)"
  echo "install check: $kind install passed (pkg-config: $pc_libs)"
}

kind_of() { grep -q '^BUILD_SHARED_LIBS:BOOL=OFF' "$1/CMakeCache.txt" && echo static || echo shared; }

first=$(kind_of "$build")
cmake --install "$build" --prefix "$work/prefix-$first" >/dev/null
check_prefix "$work/prefix-$first" "$first"
run_consumers "$work/prefix-$first" "$first"

# The other kind, from the same sources, library and programs only. The
# sanitizer run skips it: the plain run covers both kinds already.
if [ "${LUMEN_INSTALL_CHECK_ONE_KIND:-0}" = 1 ]; then exit 0; fi
if [ "$first" = shared ]; then second=static shared_opt=OFF; else second=shared shared_opt=ON; fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# shellcheck disable=SC2086
cmake -S "$src" -B "$work/build-$second" -G Ninja -DBUILD_SHARED_LIBS=$shared_opt -DBUILD_TESTING=OFF -DLUMEN_BUILD_EXAMPLES=OFF \
      -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" $extra >/dev/null
cmake --build "$work/build-$second" --parallel "$(nproc)" >/dev/null
cmake --install "$work/build-$second" --prefix "$work/prefix-$second" >/dev/null
check_prefix "$work/prefix-$second" "$second"
run_consumers "$work/prefix-$second" "$second"
