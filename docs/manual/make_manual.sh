#!/usr/bin/env bash
# Sets the user manual with groff's PDF output, twice: the first setting
# lays the pages out with a contents list of page 0s, and the pages its
# chapter bookmarks point at fill the list for the second. The list holds
# the same lines either way, so the second setting puts every chapter on the
# page the first did; a third that changed anything would show the list
# wrong, which the check below refuses. The source reports the number of its
# last page as it is set; that number goes to PAGES for the manual's test.
# -U lets groff read the figures' sizes with pdfinfo.
#
#   make_manual.sh manual.ms FIGURES_DIR OUT.pdf PAGES
set -euo pipefail
src=$1
figures=$2
out=$3
pages=$4
here=$(cd "$(dirname "$0")" && pwd)
log="$out.log"
contents="$out.contents"

set_manual() {
  groff -U -ms -Tpdf -P-pa4 -dpaper=a4 -dfigures="$figures" -dcontents="$contents" "$src" >"$1" 2>"$log"
  grep -v '^manual pages: ' "$log" >&2 && { echo "groff: warnings above" >&2; exit 1; }
  return 0
}

python3 "$here/contents.py" list "$src" - "$contents"
set_manual "$out.first"
python3 "$here/contents.py" list "$src" "$out.first" "$contents"
set_manual "$out.tmp"
rm -f "$out.first"
python3 "$here/contents.py" check "$src" "$out.tmp"
sed -n 's/^manual pages: //p' "$log" >"$pages"
[ -s "$pages" ] || { echo "the manual did not report its pages" >&2; exit 1; }
mv "$out.tmp" "$out"
