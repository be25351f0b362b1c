#!/usr/bin/env bash
# Sets the user manual with groff's PDF output. The source reports the
# number of its last page as it is set; that number goes to PAGES for the
# manual's test. -U lets groff read the figures' sizes with pdfinfo.
#
#   make_manual.sh manual.ms FIGURES_DIR OUT.pdf PAGES
set -euo pipefail
src=$1
figures=$2
out=$3
pages=$4
log="$out.log"
groff -U -ms -Tpdf -P-pa4 -dpaper=a4 -dfigures="$figures" "$src" >"$out.tmp" 2>"$log"
sed -n 's/^manual pages: //p' "$log" >"$pages"
grep -v '^manual pages: ' "$log" >&2 && { echo "groff: warnings above" >&2; exit 1; }
[ -s "$pages" ] || { echo "the manual did not report its pages" >&2; exit 1; }
mv "$out.tmp" "$out"
