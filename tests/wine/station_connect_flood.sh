#!/usr/bin/env bash
# A program connecting to the KISS port and closing again as fast as it
# can, for several seconds, while a packet is played into the cable: the
# station hears the packet, the main window keeps answering, and the log
# and the monitor hold no more lines about the flood than the bound per
# address (5 one by one and one summary per minute: the flood lies in one
# window), however many connections were made.
#
# A run is made again only when the station did not hear the packet and
# the recording of the cable, which holds sound, does not decode it either.
#
#   station_connect_flood.sh STATION.exe station_driver.exe WORK
#
# Needs the environment of scripts/testenv.sh.
set -euo pipefail
STATION_BUILT=$1
DRIVER=$2
WORK=$3
source "$(dirname "$0")/station_common.sh"

kiss_port=$(free_port)
write_settings "kiss_port=$kiss_port"
PACKET="K1ABC-7>APRS:heard through the flood"
printf '%s\n' "$PACKET" >"$WORK/packet.txt"
gen_packets -r 48000 -o "$WORK/packet.wav" "$WORK/packet.txt" >/dev/null 2>&1
FLOOD_SECONDS=8
# Lines about the flood's one address: 5 said one by one, one summary.
LINE_BOUND=6

flooder= recorder=
trap 'end_helper flooder; end_helper recorder' EXIT

attempt() {
  rm -f "$log" "$WORK/cable.wav" "$WORK/flood.txt" "$WORK/answers.txt"
  start_station
  start_receive
  drive wait-text 30 "KISS server listening on 127.0.0.1:$kiss_port" || { drive monitor; fail "the KISS server is not listening"; }

  python3 - "$kiss_port" "$FLOOD_SECONDS" >"$WORK/flood.txt" 2>&1 <<'PY' &
import socket, sys, time
end = time.monotonic() + float(sys.argv[2])
made = failed = 0
while time.monotonic() < end:
    try:
        s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1)
        s.close()
        made += 1
    except OSError:
        failed += 1
print(made, failed)
PY
  flooder=$!
  sleep 1
  parecord --device=vcable.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav "$WORK/cable.wav" &
  recorder=$!
  sleep 0.5
  paplay --device=vcable "$WORK/packet.wav"
  # The window answers throughout: a message sent to it returns.
  local answered=0
  for _ in 1 2 3 4 5; do
    drive answers 5000 >>"$WORK/answers.txt" && answered=$((answered + 1))
    sleep 0.5
  done
  wait "$flooder"
  flooder=
  end_helper recorder
  read -r made refused <"$WORK/flood.txt"
  echo "flood: $made connections made in ${FLOOD_SECONDS}s ($refused failed); window: $(tr -d '\r' <"$WORK/answers.txt" | tr '\n' ' ')"
  [ "$answered" -eq 5 ] || fail "the main window answered $answered of 5 messages during the flood"
  [ "$made" -ge 100 ] || fail "the flood made only $made connections"

  local rx="RX: $(sed 's/:/: /' "$WORK/packet.txt")"
  if ! drive wait-text 20 "$rx"; then
    recording_holds_sound "$WORK/cable.wav" || fail "the station did not hear the packet, and the recording of the cable is silent"
    recording_decodes "$WORK/cable.wav" "$PACKET" && fail "the station did not hear the packet, which atest decodes from the same cable"
    end_stations
    stations=()
    run_again "the cable spoiled the packet: the recording holds it, but neither the station nor atest decoded it"
    return 0
  fi
  drive monitor | tr -d '\r' >"$WORK/monitor.txt"
  local monitored
  monitored=$(grep -cE "^KISS clients? " "$WORK/monitor.txt" || true)

  drive close "$MAIN_TITLE"
  drive wait-gone 30 || fail "the main window did not close"
  wait $station || fail "the station exited with an error"

  tr -d '\r' <"$log" >"$WORK/log.txt"
  grep -qF " RX VALID " "$WORK/log.txt" || fail "the log holds no packet received"
  local logged lines
  logged=$(grep -cE "KISS clients? " "$WORK/log.txt" || true)
  lines=$(wc -l <"$WORK/log.txt")
  local summary
  summary=$(grep -F "KISS clients from 127.0.0.1, not logged one by one" "$WORK/log.txt" || true)
  echo "log: $lines lines in all, $logged about the flood's clients; monitor: $monitored; $summary"
  [ "$logged" -le "$LINE_BOUND" ] || fail "the log holds $logged lines about the flood's clients, more than $LINE_BOUND"
  [ "$monitored" -le "$LINE_BOUND" ] || fail "the monitor holds $monitored lines about the flood's clients, more than $LINE_BOUND"
  [ -n "$summary" ] || fail "the log does not count the connections it did not log one by one"
  [ "$lines" -le 100 ] || fail "the log holds $lines lines after a flood of $made connections"
  return 0
}

three_runs attempt "a packet heard and the window answering through a connect-and-close flood; the log and the monitor within their bound" \
  "the cable lost the packet in each of three runs (see $WORK)"
