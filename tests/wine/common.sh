# Shared by the cable scripts: arguments, a clean scratch folder holding a
# copy of the probe (so the log and capture file it writes beside itself
# land there), failing loudly. Needs the environment of scripts/testenv.sh.
set -euo pipefail
PROBE_BUILT=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK"
cp "$PROBE_BUILT" "$WORK/qav_wave_probe.exe"
PROBE="$WORK/qav_wave_probe.exe"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${XDG_RUNTIME_DIR:-}" ] && pactl info >/dev/null 2>&1 || fail "no sound server: run inside scripts/testenv.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../atest_lines.sh"
# Waits up to $2 seconds for the file $1 to hold a line matching $3.
wait_for_line() {
  for _ in $(seq $(($2 * 10))); do
    grep -q "$3" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
