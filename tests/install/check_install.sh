#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, then builds a separate
# project against it twice: with find_package(lumen CONFIG) and with pkg-config.
# Arguments: build dir, C++ compiler, extra compile/link flags (may be empty).
set -euo pipefail
build=$1 cxx=$2 flags=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/bm3dlauncher"

cmake -S "$here/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
test "$("$work/cmake-build/app")" = 42

pcdir=$(dirname "$(find "$work/prefix" -name lumen.pc | head -n1)")
pc_flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs lumen)
# shellcheck disable=SC2086
"$cxx" $flags "$here/consumer/main.cpp" -o "$work/app-pc" $pc_flags
test "$("$work/app-pc")" = 42
echo "install check passed: find_package and pkg-config ($pc_flags)"
