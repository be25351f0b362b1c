#!/usr/bin/env bash
# Real off-air and hardware recordings: every frame qav-modem reports must be
# a real frame (one that atest also finds), every frame atest finds must be
# reported, and the bulk of the clean recordings must decode. Prints the counts per file. atest marks only the
# last used digipeater with "*" where the station marks every one, so the
# marks are left out of the comparison.
source "$(dirname "$0")/common.sh"

dir="$SHARED/realaudio"
if [ ! -d "$dir" ]; then
  echo "no recordings at $dir; skipped"
  exit 0
fi

# Drops the "*" marks from the address part of each line.
unmark() { sed -E ':a;s/^([^:]*)\*/\1/;ta'; }

total=0
for wav in "$dir"/*.wav; do
  name=$(basename "$wav" .wav)
  "$QAV_MODEM" decode --threshold 0 "$wav" >"$WORK/$name.qav" 2>/dev/null
  atest_lines "$wav" | sed 's/<0x\([0-9a-f]*\)>/<0x\U\1>/g' | unmark | sort -u >"$WORK/$name.atest"
  unmark <"$WORK/$name.qav" | sort -u >"$WORK/$name.qav.unmarked"
  n=$(wc -l <"$WORK/$name.qav.unmarked")
  m=$(wc -l <"$WORK/$name.atest")
  echo "$name: qav $n, atest $m"
  total=$((total + n))
  while IFS= read -r line; do
    grep -qxF -- "$line" "$WORK/$name.atest" || fail "$name: '$line' is not a frame atest found"
  done <"$WORK/$name.qav.unmarked"
  while IFS= read -r line; do
    grep -qxF -- "$line" "$WORK/$name.qav.unmarked" || fail "$name: atest's '$line' was not reported"
  done <"$WORK/$name.atest"
done
echo "total frames: $total"
[ "$total" -ge 40 ] || fail "only $total frames decoded from the real recordings"
