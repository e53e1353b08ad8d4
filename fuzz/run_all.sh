#!/usr/bin/env bash
# Runs every libFuzzer program for a set time, one after another, and prints
# one line per target: executions, coverage (edges), features and findings.
#
#   fuzz/run_all.sh [seconds-per-target] [build-dir] [target...]
#
# With FUZZ_RUNS=N in the environment a target also stops after N executions,
# whichever comes first: FUZZ_RUNS=1000000 with 1800 s runs each target to the
# goal of fuzz/README.md.
#
# The build directory must come from a clang configure with LUMEN_BUILD_FUZZERS
# (see fuzz/README.md). New inputs go to <build-dir>/fuzz-work/<target>/, not to
# the committed corpus; crashes, leaks, time-outs and slow units to
# <build-dir>/fuzz-work/<target>/findings/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seconds=${1:-60}
build=${2:-build-fuzz}
shift $(( $# > 2 ? 2 : $# )) || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$here"/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

dict_for() {
  case "$1" in
    tiff_fuzz) echo "$here/dict/tiff.dict" ;;
    image_decoders_fuzz) echo "$here/dict/png.dict" ;;
    launcher_params_fuzz) echo "$here/dict/xml.dict" ;;
    *) echo "" ;;
  esac
}

printf '%-22s %12s %8s %8s %9s %s\n' target executions cov ft seconds findings
status=0
for t in "${targets[@]}"; do
  exe="$build/fuzz/$t"
  if [ ! -x "$exe" ]; then
    echo "$t: not built in $build (configure with CXX=clang++ -DLUMEN_BUILD_FUZZERS=ON)" >&2
    status=1
    continue
  fi
  corpus="$here/corpus/${t%_fuzz}"
  work="$build/fuzz-work/$t"
  mkdir -p "$work/new" "$work/findings"
  args=(-max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=2560
        -artifact_prefix="$work/findings/")
  [ -n "${FUZZ_RUNS:-}" ] && args+=(-runs="$FUZZ_RUNS")
  dict="$(dict_for "$t")"
  [ -n "$dict" ] && args+=(-dict="$dict")
  start=$(date +%s)
  "$exe" "${args[@]}" "$work/new" "$corpus" > "$work/log.txt" 2>&1 || true
  took=$(( $(date +%s) - start ))
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log.txt" | grep -o '[0-9]*$' | tail -1)
  last=$(grep -E '^#[0-9]+' "$work/log.txt" | tail -1)
  cov=$(echo "$last" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' || true)
  ft=$(echo "$last" | grep -o 'ft: [0-9]*' | grep -o '[0-9]*' || true)
  # Crashes, leaks, time-outs and out-of-memory inputs are findings; slow
  # units (an input that took more than 10 s, which a loaded machine or a
  # stopped process also gives) are only counted.
  findings=$(find "$work/findings" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$work/findings" -type f -name 'slow-unit-*' | wc -l)
  [ "$findings" -gt 0 ] && status=2
  printf '%-22s %12s %8s %8s %9s %s%s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$took" "$findings" \
    "$([ "$slow" -gt 0 ] && echo " ($slow slow)")"
done
exit $status
