#!/usr/bin/env bash
# Beacons on the air, whole: the station program in APRS mode with VOX sends
# its position by itself, and atest decodes the reports from the virtual
# sound card.
# - FIXED INTERVAL, manual position: the first beacon goes out at the first
#   tick, and no second one within the interval.
# - ADAPTIVE with a GPS (a simulated receiver on COM5) at 30 knots: after
#   the first beacon the receiver turns by 35 degrees a minute later, and a
#   beacon goes out by the turn rule, long before the 3-minute interval of
#   that speed.
#
#   station_beacons.sh STATION.exe station_driver.exe WORK
#
# Needs the environment of scripts/testenv.sh.
set -euo pipefail
STATION_BUILT=$1
DRIVER=$2
WORK=$3
source "$(dirname "$0")/station_common.sh"
source "$(dirname "$0")/gps_common.sh"
SENT="TX: APRS position beacon sent"

recorder=
trap 'end_helper recorder; end_helper simulator' EXIT

record() {
  parecord --device=vcable.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav "$1" &
  recorder=$!
}
beacons() { drive monitor | tr -d '\r' | grep -cxF "$SENT" || true; }
# Until the monitor shows $1 beacons, for at most $2 seconds.
beacons_reach() {
  local end=$((SECONDS + $2))
  while [ "$(beacons)" -lt "$1" ]; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.5
  done
}
run_station() {
  start_station
  drive wait-text 60 "RX idle - open Setup > Radio / Audio Setup and press START RX" || fail "the station did not start"
}
close_station() {
  drive close "$MAIN_TITLE"
  drive wait-gone 30 || fail "the main window did not close"
  wait $station || fail "the station exited with an error"
}
settings() {
  printf '%s\r\n' "# QAV settings" "mode=APRS" "my_call=N0TST" "dest=APQAV" "path=DIRECT" "keying=VOX" "$@" >"$cfg"
}

# Fixed interval from a manual position. The station's part (a beacon at
# the first tick, no second within the interval, the transmission complete
# in its log) is checked on every run; a loaded machine's cable now and then
# spoils the one burst, so the run is made again, at most three times, until
# atest hears the report from the cable.
fixed_report="N0TST>APQAV: !3351.41S/15112.92E>QAV1200 fixed"
fixed_run() {
  settings "position_source=MANUAL / FIXED" "manual_lat=-33.8568" "manual_lon=151.2153" \
    "beacon_mode=FIXED INTERVAL" "fixed_interval=10 min" "aprs_comment=QAV1200 fixed"
  local completed
  completed=$(grep -cF "TX complete mode=APRS keying=VOX bytes=" "$log" 2>/dev/null || true)
  record "$WORK/fixed.wav"
  run_station
  drive wait-text 20 "$SENT" || { drive monitor; fail "no beacon at the first tick"; }
  sleep 5
  [ "$(beacons)" -eq 1 ] || fail "$(beacons) beacons within the 10-minute interval"
  close_station
  end_helper recorder
  [ "$(grep -cF "TX complete mode=APRS keying=VOX bytes=" "$log")" -eq $((completed + 1)) ] ||
    fail "the log has no completed APRS transmission"
  atest_lines "$WORK/fixed.wav" | sed 's/<0x0[aA]>$//' >"$WORK/fixed.txt"
  decoded=$(grep -cxF "$fixed_report" "$WORK/fixed.txt" || true)
  [ "$decoded" -le 1 ] || { cat "$WORK/fixed.txt" >&2; fail "atest decoded $decoded fixed-interval reports"; }
}
for try in 1 2 3; do
  fixed_run
  [ "$decoded" -eq 1 ] && break
  echo "try $try: atest did not decode the fixed-interval report from the cable; running again" >&2
done
[ "$decoded" -eq 1 ] || { cat "$WORK/fixed.txt" >&2; fail "atest did not decode the one fixed-interval report"; }

# Adaptive, from the GPS at 30 knots, course 90.
settings "position_source=GPS" "gps_com=COM5" "gps_baud=4800" "beacon_mode=ADAPTIVE" "aprs_comment=QAV1200 adaptive"
start_gps 030.0 090.0
record "$WORK/adaptive.wav"
run_station
beacons_reach 1 30 || { drive monitor; fail "no beacon once the fix came"; }
first=$SECONDS
sleep 62
[ "$(beacons)" -eq 1 ] || fail "a second beacon before the turn"
end_helper simulator
start_gps 030.0 125.0
beacons_reach 2 20 || { drive monitor; fail "no beacon after the turn"; }
turned=$((SECONDS - first))
[ "$turned" -lt 180 ] || fail "the second beacon came only after $turned s, by the interval"
close_station
end_helper recorder
end_helper simulator
atest_lines "$WORK/adaptive.wav" | sed 's/<0x0[aA]>$//' >"$WORK/adaptive.txt"
# Both adaptive beacons went out (the log); atest must hear the report from
# the cable. On a loaded machine the virtual cable now and then drops a few
# samples of a burst, which spoils that one frame, so one decoded copy of
# the two is required.
[ "$(grep -c " TX complete mode=APRS keying=VOX bytes=54 " "$WORK/station/QAV_v1.0_BETA.log")" -eq 2 ] ||
  fail "the log does not show two adaptive beacons sent"
grep -qxF "N0TST>APQAV: !4807.04N/01131.00E>QAV1200 adaptive" "$WORK/adaptive.txt" ||
  { cat "$WORK/adaptive.txt" >&2; fail "atest did not decode the adaptive report"; }
echo "ok: fixed-interval beacon at the first tick; adaptive beacon by the turn rule $turned s after the first"
