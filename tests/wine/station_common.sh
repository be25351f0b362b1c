# Shared by the end-to-end scripts of the station program: failing loudly,
# the environment of scripts/testenv.sh, the driver, the windows' titles and
# a fresh folder holding a copy of the station (so its configuration, log
# and capture file land there). Sourced with STATION_BUILT, DRIVER and WORK
# set.
MAIN_TITLE="QAV v1.0 BETA U2 Public Clean By Q0ZZZ - 1200 Baud Packet / APRS / Digipeater"
RADIO_TITLE="QAV - Radio / Audio Setup"

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${XDG_RUNTIME_DIR:-}" ] && pactl info >/dev/null 2>&1 || fail "no sound server: run inside scripts/testenv.sh"
[ -n "${DISPLAY:-}" ] || fail "no display: run inside scripts/testenv.sh"

rm -rf "$WORK"
mkdir -p "$WORK/station"
cp "$STATION_BUILT" "$WORK/station/QAV_v1.0_BETA.exe"
cfg="$WORK/station/QAV_v1.0_BETA.cfg"
log="$WORK/station/QAV_v1.0_BETA.log"

drive() { wine "$DRIVER" "$@"; }
# atest's decoded lines in the station's monitor form, "CALL>DEST,PATH: info".
atest_lines() {
  atest -B 1200 "$1" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | sed -n 's/^\[[0-9.]*\] //p' | sed 's/:/: /'
}
