#!/usr/bin/env bash
# The station as a TNC for other programs, against clients that are not
# ours: with the KISS and AGW servers on, two kissutil clients and aclients
# are connected at once; a packet played into the cable reaches both
# kissutil output folders and aclients' display, and a frame kissutil sends
# goes on the air, where atest decodes it from the cable. Clients sending
# garbage or an oversized message cost only their own connections and key
# nothing. The connections and disconnections are in the station's log.
#
#   station_clients.sh STATION.exe station_driver.exe qav-modem.exe WORK
#
# Needs the environment of scripts/testenv.sh.
set -euo pipefail
STATION_BUILT=$1
DRIVER=$2
MODEM=$3
WORK=$4
source "$(dirname "$0")/station_common.sh"

# Ports nothing listens on now, so parallel runs do not meet.
kiss_port=$(free_port)
agw_port=$(free_port)
[ "$kiss_port" != "$agw_port" ] || agw_port=$(free_port)
write_settings "kiss_port=$kiss_port" "agw_port=$agw_port"

wine "$MODEM" encode --src K1ABC-7 --dest APRS --path WIDE1-1 --info "packet for the clients" \
  --out "$(winepath -w "$WORK/heard.wav")" >/dev/null 2>&1

kiss1= kiss2= agwc= recorder=
trap 'end_helper kiss1; end_helper kiss2; end_helper agwc; end_helper recorder' EXIT

# A kissutil client n: frames it receives land in $WORK/kiss<n>/rx, files
# put in $WORK/kiss<n>/tx are sent.
start_kissutil() {
  mkdir -p "$WORK/kiss$1/rx" "$WORK/kiss$1/tx"
  kissutil -h 127.0.0.1 -p "$kiss_port" -o "$WORK/kiss$1/rx" -f "$WORK/kiss$1/tx" \
    </dev/null >"$WORK/kiss$1/out.txt" 2>&1 &
  printf -v "kiss$1" '%s' "$!"
}
kiss_heard() { cat "$WORK/kiss$1/rx/"* 2>/dev/null | grep -cF "K1ABC-7>APRS,WIDE1-1:packet for the clients" || true; }

attempt() {
  rm -rf "$log" "$WORK/kiss1" "$WORK/kiss2" "$WORK/cable.wav" "$WORK/heard-cable.wav" "$WORK/aclients.txt"
  start_station
  start_receive
  drive wait-text 10 "KISS server listening on 127.0.0.1:$kiss_port" || { drive monitor; fail "the KISS server is not listening"; }
  drive wait-text 10 "AGW server listening on 127.0.0.1:$agw_port" || { drive monitor; fail "the AGW server is not listening"; }

  start_kissutil 1
  start_kissutil 2
  aclients "$agw_port=QAV" </dev/null >"$WORK/aclients.txt" 2>&1 &
  agwc=$!
  local connected=0
  for _ in $(seq 1 100); do
    connected=$(grep -cE "(KISS|AGW) client 127\.0\.0\.1:[0-9]+ connected" "$log" || true)
    [ "$connected" -ge 3 ] && break
    sleep 0.1
  done
  [ "$connected" -ge 3 ] || { cat "$WORK"/kiss*/out.txt "$WORK/aclients.txt"; fail "the three clients did not connect"; }

  # Clients that misbehave: garbage, a frame that is not AX.25 and one
  # without an end on the KISS port, an AGW header announcing more data than any message may carry.
  # Each costs only its own connection; the rest below must still work.
  python3 - "$kiss_port" "$agw_port" <<'PY'
import os, socket, struct, sys
kiss = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
# No FEND in the noise: random frames could set the channel parameters.
noise = bytes(b for b in os.urandom(20000) if b != 0xC0)
kiss.sendall(noise + b"\xc0\x00not ax.25\xc0" + b"\xc0\x00" + b"x" * 5000)
agw = socket.create_connection(("127.0.0.1", int(sys.argv[2])))
agw.sendall(struct.pack("<4xc1xB1x10s10sII", b"K", 0, b"", b"", 100000, 0) + b"y" * 1000)
kiss.close()
agw.close()
PY
  until_log_matches -E "AGW client 127\.0\.0\.1:[0-9]+ dropped: " || fail "the AGW client with the oversized message was not dropped"
  until_log_matches -F "KISS frame refused: not AX.25" || fail "the frame that is not AX.25 was not refused"

  # Received: every client gets the packet.
  parecord --device=vcable.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav "$WORK/heard-cable.wav" &
  recorder=$!
  sleep 0.5
  paplay --device=vcable "$WORK/heard.wav"
  if ! drive wait-text 20 "RX: K1ABC-7>APRS,WIDE1-1: packet for the clients"; then
    end_helper recorder
    recording_holds_sound "$WORK/heard-cable.wav" || fail "the station did not hear the packet, and the recording of the cable is silent"
    recording_decodes "$WORK/heard-cable.wav" "K1ABC-7>APRS,WIDE1-1: packet for the clients" &&
      fail "the station did not hear the packet, which atest decodes from the same cable"
    end_run
    run_again "the cable spoiled the packet: the recording holds it, but neither the station nor atest decoded it"
    return 0
  fi
  end_helper recorder
  for _ in $(seq 1 50); do
    [ "$(kiss_heard 1)" -ge 1 ] && [ "$(kiss_heard 2)" -ge 1 ] && grep -qF "packet for the clients" "$WORK/aclients.txt" && break
    sleep 0.1
  done
  [ "$(kiss_heard 1)" -eq 1 ] || fail "the first kissutil got the packet $(kiss_heard 1) times"
  [ "$(kiss_heard 2)" -eq 1 ] || fail "the second kissutil got the packet $(kiss_heard 2) times"
  grep -qF "packet for the clients" "$WORK/aclients.txt" || { cat "$WORK/aclients.txt"; fail "aclients did not show the packet"; }

  # Sent: a frame from kissutil goes on the air.
  parecord --device=vcable.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav "$WORK/cable.wav" &
  recorder=$!
  sleep 0.5
  printf '%s\n' "N0TST-5>APRS,WIDE2-1:from kissutil" >"$WORK/kiss1/tx/frame.txt.tmp"
  mv "$WORK/kiss1/tx/frame.txt.tmp" "$WORK/kiss1/tx/frame.txt"
  drive wait-text 30 "CLIENT TX: N0TST-5>APRS,WIDE2-1: from kissutil" || { drive monitor; cat "$WORK/kiss1/out.txt"; fail "the client's frame was not sent"; }
  sleep 1
  end_helper recorder

  # The clients leave, then the station closes.
  end_helper kiss2
  end_helper agwc
  for _ in $(seq 1 50); do
    [ "$(grep -cE "client 127\.0\.0\.1:[0-9]+ disconnected$" <(tr -d "\r" <"$log") || true)" -ge 3 ] && break
    sleep 0.1
  done
  drive close "$MAIN_TITLE"
  drive wait-gone 30 || fail "the main window did not close"
  wait $station || fail "the station exited with an error"
  end_helper kiss1

  tr -d '\r' <"$log" | grep -qE "KISS client 127\.0\.0\.1:[0-9]+ disconnected$" || fail "the log has no KISS disconnection"
  tr -d '\r' <"$log" | grep -qE "AGW client 127\.0\.0\.1:[0-9]+ disconnected$" || fail "the log has no AGW disconnection"
  grep -qF "KISS server stopped" "$log" || fail "the log does not say the KISS server stopped"
  [ "$(grep -c "CLIENT TX complete " "$log")" -eq 1 ] || fail "the log does not show exactly one client transmission"
  grep -qF "CLIENT TX complete frames=1 " "$log" || fail "the client transmission was not the one frame"
  # The log shows the one frame sent whole: atest not decoding it means
  # the cable spoiled it.
  recording_holds_sound "$WORK/cable.wav" || fail "the recording of the cable is silent"
  recording_decodes "$WORK/cable.wav" "N0TST-5>APRS,WIDE2-1: from kissutil" ||
    run_again "the station sent the client's frame whole but the cable spoiled it"
  return 0
}

# A run made again leaves nothing behind: not the station, not a client.
end_run() {
  end_stations
  stations=()
  end_helper kiss1; end_helper kiss2; end_helper agwc; end_helper recorder
}
# Until the log holds a line matching grep's $1 $2, for at most 5 seconds.
until_log_matches() {
  for _ in $(seq 1 50); do
    grep -q "$1" -- "$2" "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
three_runs attempt "two kissutil clients and aclients heard the packet; kissutil's frame decoded by atest from the cable" \
  "the cable lost the packets in each of three runs (see $WORK)"
