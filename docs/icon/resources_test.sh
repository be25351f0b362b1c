#!/usr/bin/env bash
# Each of the four programs carries the application icon as icon group 1,
# seven images of 16 to 256 pixels at 32 bits per pixel, and no other
# resource; the .ico beside them holds the same seven and the PNG is
# 512 x 512.
#
#   resources_test.sh ICON.ico ICON.png PROGRAM.exe...
set -euo pipefail
ico=$1
png=$2
shift 2
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sizes() { icotool -l "$1" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=\([0-9]*\).*/\1x\2x\3/p' | sort -n | tr '\n' ' '; }
want="16x16x32 24x24x32 32x32x32 48x48x32 64x64x32 128x128x32 256x256x32 "
[ "$(sizes "$ico")" = "$want" ] || fail "$ico holds $(sizes "$ico")"
[ "$(identify -format '%wx%h %m' "$png")" = "512x512 PNG" ] || fail "$png is $(identify -format '%wx%h %m' "$png")"

for exe in "$@"; do
  resources=$(wrestool -l "$exe" | sed 's/ \[.*//')
  expected=$(for n in 1 2 3 4 5 6 7; do echo "--type=3 --name=$n --language=1033"; done; echo "--type=14 --name=1 --language=1033")
  [ "$resources" = "$expected" ] || fail "$exe has the resources
$resources"
  wrestool -x -t14 -n1 "$exe" -o "$work/group.ico" 2>/dev/null || wrestool -x --type=group_icon --name=1 "$exe" >"$work/group.ico"
  [ "$(sizes "$work/group.ico")" = "$want" ] || fail "$exe: icon group 1 holds $(sizes "$work/group.ico")"
done
echo "ok: $# programs carry icon group 1 and nothing else"
