#!/usr/bin/env bash
# The station's GPS whole: the station program reads a simulated receiver on
# COM5 (a pty pair; the simulator writes RMC and GGA at 1 Hz to the far end).
# The GPS label goes "GPS: NO FIX" then "GPS: FIX" and POS shows the
# position; with the simulator stopped the fix turns invalid after 10 s.
# Through the APRS / GPS Setup dialog: a port that does not exist gives
# "GPS: PORT ERR", an empty one "GPS: NO PORT", a manual position "GPS: OFF".
#
#   station_gps.sh STATION.exe station_driver.exe WORK
#
# Needs the environment of scripts/testenv.sh.
set -euo pipefail
STATION_BUILT=$1
DRIVER=$2
WORK=$3
source "$(dirname "$0")/station_common.sh"
source "$(dirname "$0")/gps_common.sh"
APRS_TITLE="QAV By Q0ZZZ - APRS / GPS Setup"
mkdir -p "$WORK/shots"
printf '%s\r\n' "# QAV settings" "position_source=GPS" "gps_com=COM5" "gps_baud=4800" >"$cfg"

trap 'end_helper simulator' EXIT

# Until the GPS and POS labels read $1 and $2, for at most $3 seconds.
labels_become() {
  local end=$((SECONDS + $3)) shown
  while :; do
    shown=$(drive labels | tr -d '\r')
    grep -qxF -- "$1" <<<"$shown" && grep -qxF -- "$2" <<<"$shown" && return 0
    [ $SECONDS -lt $end ] || { echo "$shown" >&2; return 1; }
    sleep 0.5
  done
}

# Source (its row in the list), port and coordinates through the dialog.
save_aprs() {
  drive command 2102
  drive dialog-select "$APRS_TITLE" 4001 "$1"
  drive dialog-text "$APRS_TITLE" 4004 "$2"
  drive dialog-text "$APRS_TITLE" 4002 "$3"
  drive dialog-text "$APRS_TITLE" 4003 "$4"
  drive dialog-command "$APRS_TITLE" 4010
}

start_station
drive wait-text 60 "RX idle - open Setup > Radio / Audio Setup and press START RX" || fail "the station did not start"
labels_become "GPS: NO FIX" "POS: --,--" 10 || fail "the reader did not open COM5"

start_gps 022.4 084.4
labels_become "GPS: FIX" "POS: 48.11730,11.51667" 15 || fail "the fix does not show"
import -window root "$WORK/shots/main_gps_fix.png"

# A fix counts for 10 s after its last sentence: read at once when the
# receiver stops, it still shows, and it goes by itself later.
end_helper simulator
labels_become "GPS: FIX" "POS: 48.11730,11.51667" 0 || fail "a fix just received is no longer shown once the receiver stopped"
labels_become "GPS: NO FIX" "POS: --,--" 20 || fail "the fix did not turn invalid"

save_aprs 1 COM42 "" ""
labels_become "GPS: PORT ERR" "POS: --,--" 10 || fail "a missing port is not reported"
save_aprs 1 "" "" ""
labels_become "GPS: NO PORT" "POS: --,--" 10 || fail "an empty port is not reported"
drive command 2102
drive dialog-select "$APRS_TITLE" 4001 0
drive dialog-text "$APRS_TITLE" 4004 5
drive dialog-text "$APRS_TITLE" 4002 -33.8568
drive dialog-text "$APRS_TITLE" 4003 151.2153
sleep 1
import -window root "$WORK/shots/aprs_dialog.png"
drive dialog-command "$APRS_TITLE" 4010
labels_become "GPS: OFF" "POS: -33.85680,151.21530" 10 || fail "a manual position is not shown"

drive close "$MAIN_TITLE"
drive wait-gone 30 || fail "the main window did not close"
wait $station || fail "the station exited with an error"
for line in "position_source=MANUAL / FIXED" "manual_lat=-33.8568" "manual_lon=151.2153" "gps_com=COM5"; do
  grep -qxF -- "$line"$'\r' "$cfg" || fail "the configuration file has no line \"$line\""
done
echo "ok: NO FIX, FIX with its position, invalid 10 s after the receiver stopped; PORT ERR, NO PORT, OFF"
