# Shared by the peer scripts: arguments, a clean scratch folder, failing loudly.
set -euo pipefail
QAV_MODEM=$1
WORK=$2
SHARED=${3:-}
rm -rf "$WORK"
mkdir -p "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }
# atest's decoded lines without colours: "[0] CALL>DEST,PATH:info" with
# control bytes shown as <0xNN>; printed in the station's form, ": " after
# the header.
atest_lines() {
  atest -B 1200 "$1" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | sed -n 's/^\[[0-9.]*\] //p' | sed 's/:/: /'
}
