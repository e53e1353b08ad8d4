#!/usr/bin/env bash
# Checks the built man pages: one per program, named in its NAME section,
# carrying the project's version, with the sections a reader looks for, and
# formatted by groff without a warning.
# Arguments: the folder of the built pages, the project version.
set -euo pipefail
dir=$1 version=$2
fail() { echo "man pages: $*" >&2; exit 1; }

# page: sections it must have besides NAME, SYNOPSIS and DESCRIPTION
declare -A sections=(
  [bm3d]="EXAMPLES|SEE ALSO"
  [lumen]="EXAMPLES|SEE ALSO"
  [bm3dlauncher]="PARAMETER FILE|EXIT STATUS|SEE ALSO"
)
for page in "${!sections[@]}"; do
  file=$dir/$page.1.gz
  test -s "$file" || fail "no $file"
  text=$(gzip -dc "$file")
  grep -q "^\.TH ${page^^} \"1\" .*\"lumen $version\"" <<<"$text" || fail "$page: no .TH line of lumen $version"
  grep -A1 '^\.SH NAME' <<<"$text" | grep -q "^$page \\\\- ." || fail "$page: NAME does not name it"
  IFS='|' read -ra wanted <<<"NAME|SYNOPSIS|DESCRIPTION|${sections[$page]}"
  for s in "${wanted[@]}"; do
    grep -q "^\.SH \"\?$s\"\?\$" <<<"$text" || fail "$page: no $s section"
  done
  warnings=$(groff -man -ww -z <<<"$text" 2>&1) || fail "$page: groff failed: $warnings"
  [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
done
# The launcher's page describes every element of the parameter file.
launcher=$(gzip -dc "$dir/bm3dlauncher.1.gz")
for element in IN OUT OUTPREV sigma fnBM3D; do
  grep -q "^\.B $element\$" <<<"$launcher" || fail "bm3dlauncher: parameter $element not described"
done
echo "man pages: bm3d, bm3dlauncher and lumen checked"
