#!/usr/bin/env bash
# The station on the air, whole: SEND in PACKET mode with VOX puts a burst
# on the virtual cable that atest decodes to the typed message; with the
# digipeater on (New-N, N0TST-1) and receive running, a WIDE2-2 packet
# played into the cable comes back as "...,N0TST-1*,WIDE2-1: ..." after its
# delay, the same packet heard again within the hold-off is suppressed, and
# a packet followed by a carrier that outlasts the clear-channel wait is
# dropped.
#
#   station_transmits.sh STATION.exe station_driver.exe qav-modem.exe WORK
#
# Needs the environment of scripts/testenv.sh.
set -euo pipefail
STATION_BUILT=$1
DRIVER=$2
MODEM=$3
WORK=$4
source "$(dirname "$0")/station_common.sh"
printf '%s\r\n' "# QAV settings" "mode=PACKET" "my_call=N0TST" "dest=APQAV" "path=DIRECT" "keying=VOX" \
  "digi_mode=WIDE1/WIDE2 NEW-N" "digi_call=N0TST-1" "digi_max_hops=2" "digi_dupe_seconds=30" \
  >"$cfg"

# What goes into the cable: a packet for the digipeater, and one followed by
# 4.5 s of other stations' carrier (three long frames back to back).
printf '%s\n' "K1ABC-7>APRS,WIDE2-2:digi test" >"$WORK/digi.txt"
gen_packets -r 48000 -o "$WORK/digi.wav" "$WORK/digi.txt" >/dev/null 2>&1
printf '%s\n' "K1ABC-7>APRS,WIDE2-2:busy test" >"$WORK/busy.txt"
gen_packets -r 48000 -o "$WORK/busy_packet.wav" "$WORK/busy.txt" >/dev/null 2>&1
long=$(printf 'x%.0s' $(seq 1 250))
for i in 1 2 3; do
  wine "$MODEM" encode --src "W2XYZ-$i" --dest CQ --info "$long" --out "$(winepath -w "$WORK/carrier$i.wav")" >/dev/null 2>&1
done
sox "$WORK/busy_packet.wav" "$WORK/carrier1.wav" "$WORK/carrier2.wav" "$WORK/carrier3.wav" "$WORK/busy.wav"

recorder=
trap 'end_helper recorder' EXIT

# One run of the station; 0 when everything held, 2 when the cable spoiled
# a burst the station's log shows complete (atest then hears nothing of it;
# the run shows nothing about the station), 1 (and the script ends) on the
# fault.
attempt() {
  rm -f "$log" "$WORK/cable.wav"
  parecord --device=vcable.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav "$WORK/cable.wav" &
  recorder=$!
  start_station
  drive wait-text 60 "RX idle - open Setup > Radio / Audio Setup and press START RX" || fail "the station did not start"

  # SEND with VOX: no keying, the burst alone.
  drive set-text 1005 "hello from qav"
  drive command 1006
  drive wait-text 20 "TX: AX.25 UI frame sent: hello from qav" || { drive monitor; fail "SEND did not complete"; }

  # Receive on, then the digipeater's three cases.
  start_receive
  sleep 1
  paplay --device=vcable "$WORK/digi.wav"
  drive wait-text 20 "DIGI TX: K1ABC-7>APRS,N0TST-1*,WIDE2-1: digi test" || { drive monitor; fail "the packet was not repeated"; }
  sleep 1
  paplay --device=vcable "$WORK/digi.wav"
  drive wait-text 20 "DIGI DUPLICATE: K1ABC-7>APRS,WIDE2-2: digi test" || { drive monitor; fail "the copy was not suppressed"; }
  paplay --device=vcable "$WORK/busy.wav"
  drive wait-text 20 "DIGI DROP DCD BUSY: K1ABC-7>APRS,WIDE2-2: busy test" || { drive monitor; fail "the busy channel did not drop the repeat"; }
  sleep 1

  drive close "$MAIN_TITLE"
  drive wait-gone 30 || fail "the main window did not close"
  wait $station || fail "the station exited with an error"
  end_helper recorder

  for line in "TX complete mode=PACKET keying=VOX bytes=" \
              "DIGI RX K1ABC-7>APRS,WIDE2-2: digi test" \
              "DIGI DCD clear - scheduling TX K1ABC-7>APRS,N0TST-1*,WIDE2-1: digi test" \
              "DIGI TX complete bytes=" \
              "DIGI DUPLICATE suppressed K1ABC-7>APRS,WIDE2-2: digi test" \
              "DIGI DROP DCD busy K1ABC-7>APRS,WIDE2-2: busy test"; do
    grep -qF -- "$line" "$log" || fail "the log has no line \"$line\""
  done
  [ "$(grep -cF "DIGI TX complete bytes=" "$log")" -eq 1 ] || fail "the station sent more than one repeat"

  atest_lines "$WORK/cable.wav" | sed 's/<0x0[aA]>$//' >"$WORK/decoded.txt"
  grep -qF "N0TST-1*,WIDE2-1: busy test" "$WORK/decoded.txt" && fail "the dropped repeat went on the air"
  local repeats
  repeats=$(grep -cxF "K1ABC-7>APRS,N0TST-1*,WIDE2-1: digi test" "$WORK/decoded.txt" || true)
  [ "$repeats" -le 1 ] || fail "atest decoded the repeat $repeats times"
  # Each burst must be heard whole once; under load the cable now and then
  # spoils one, and the next run may hear it where this one did not.
  grep -qxF "N0TST>APQAV: hello from qav" "$WORK/decoded.txt" && heard_send=1
  [ "$repeats" -eq 1 ] && heard_repeat=1
  if [ -z "$heard_send" ] || [ -z "$heard_repeat" ]; then
    echo "the cable spoiled a burst the station sent (SEND heard: ${heard_send:-no}, repeat heard: ${heard_repeat:-no}); again"
    return 2
  fi
  return 0
}
heard_send= heard_repeat=

three_runs attempt "SEND decoded by atest; repeat on the air once; duplicate suppressed; busy channel dropped" \
  "atest did not hear both the SEND burst and the repeat in three runs (see $WORK/decoded.txt)"
