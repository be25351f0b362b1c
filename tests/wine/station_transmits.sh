#!/usr/bin/env bash
# The station on the air, whole: SEND in PACKET mode with VOX puts a burst
# on the virtual cable that atest decodes to the typed message; with the
# digipeater on (New-N, N0TST-1) and receive running, a WIDE2-2 packet
# played into the cable comes back as "...,N0TST-1*,WIDE2-1: ..." after its
# delay, the same packet heard again within the hold-off is suppressed, and
# a packet followed by a carrier that outlasts the clear-channel wait is
# dropped. Every count is exact within one run: one SEND, one repeat.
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
write_settings "digi_mode=WIDE1/WIDE2 NEW-N" "digi_call=N0TST-1" "digi_max_hops=2" "digi_dupe_seconds=30"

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

# Until the log holds $1 lines holding $2, for at most $3 seconds.
until_logged_times() {
  local end=$((SECONDS + $3))
  until [ "$(grep -cF -- "$2" "$log" 2>/dev/null || true)" -ge "$1" ]; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# One run of the station: everything held, or the run is made again when
# the station's log shows a burst sent whole that the recording of the
# cable, which decodes the packets played into it, does not; any fault ends
# the script.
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
  # Capture starts again a moment after the resume line: a copy it did not
  # hear at all is played again, at most three times. Every copy heard must
  # be suppressed, which the one repeat the log may show checks.
  until_logged_times 1 "RX resumed after TX" 20 || fail "receive did not resume after the repeat"
  local copy
  for copy in 1 2 3; do
    paplay --device=vcable "$WORK/digi.wav"
    drive wait-text 5 "DIGI DUPLICATE: K1ABC-7>APRS,WIDE2-2: digi test" && break
    echo "copy $copy was not heard"
  done
  drive wait-text 1 "DIGI DUPLICATE: K1ABC-7>APRS,WIDE2-2: digi test" || { drive monitor; fail "the copy was not suppressed"; }
  paplay --device=vcable "$WORK/busy.wav"
  drive wait-text 20 "DIGI DROP DCD BUSY: K1ABC-7>APRS,WIDE2-2: busy test" || { drive monitor; fail "the busy channel did not drop the repeat"; }
  sleep 1

  drive close "$MAIN_TITLE"
  drive wait-gone 30 || fail "the main window did not close"
  wait $station || fail "the station exited with an error"
  end_helper recorder

  for line in "DIGI RX K1ABC-7>APRS,WIDE2-2: digi test" \
              "DIGI DCD clear - scheduling TX K1ABC-7>APRS,N0TST-1*,WIDE2-1: digi test" \
              "DIGI DUPLICATE suppressed K1ABC-7>APRS,WIDE2-2: digi test" \
              "DIGI DROP DCD busy K1ABC-7>APRS,WIDE2-2: busy test"; do
    grep -qF -- "$line" "$log" || fail "the log has no line \"$line\""
  done
  local sends repeats
  sends=$(grep -cF "TX complete mode=PACKET keying=VOX bytes=" "$log" || true)
  [ "$sends" -eq 1 ] || fail "the log shows $sends SEND transmissions for one SEND"
  repeats=$(grep -cF "DIGI TX complete bytes=" "$log" || true)
  [ "$repeats" -eq 1 ] || fail "the log shows $repeats repeats for one packet"

  # What the cable holds: first the packets played into it, so that what
  # it does not hold means something.
  atest_lines "$WORK/cable.wav" | sed 's/<0x0[aA]>$//' >"$WORK/decoded.txt"
  grep -qxF "K1ABC-7>APRS,WIDE2-2: digi test" "$WORK/decoded.txt" &&
    grep -qxF "K1ABC-7>APRS,WIDE2-2: busy test" "$WORK/decoded.txt" ||
    fail "the recording of the cable does not decode the packets played into it (see $WORK/decoded.txt)"
  grep -qF "N0TST-1*,WIDE2-1: busy test" "$WORK/decoded.txt" && fail "the dropped repeat went on the air"
  sends=$(grep -cxF "N0TST>APQAV: hello from qav" "$WORK/decoded.txt" || true)
  repeats=$(grep -cxF "K1ABC-7>APRS,N0TST-1*,WIDE2-1: digi test" "$WORK/decoded.txt" || true)
  [ "$sends" -le 1 ] || fail "atest decoded the SEND $sends times"
  [ "$repeats" -le 1 ] || fail "atest decoded the repeat $repeats times"
  # The log shows both bursts sent whole, once each: one that atest does
  # not decode was spoiled by the cable.
  if [ "$sends" -eq 0 ] || [ "$repeats" -eq 0 ]; then
    run_again "the station sent both bursts whole but the cable spoiled one (SEND heard: $sends, repeat heard: $repeats)"
  fi
  return 0
}

three_runs attempt "SEND decoded by atest; repeat on the air once; duplicate suppressed; busy channel dropped" \
  "atest did not hear both the SEND burst and the repeat in one of three runs (see $WORK/decoded.txt)"
