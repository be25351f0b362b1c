#!/usr/bin/env bash
# The operator gets on the air while a client floods: a KISS client sets
# persistence 255 and sends UI frames as fast as the station takes them;
# once the client's frames are on the air the operator presses SEND. The
# operator's frame must be on the air within 10 s of SEND (the client
# burst already on the air, at most about 4.5 s, then the frame's own
# second), atest must decode it from the cable, and the client's frames
# must go out too.
#
# A run is made again only when the station's log shows the SEND sent
# whole and the recording of the cable, which decodes the client's frames,
# does not decode it.
#
#   station_client_flood.sh STATION.exe station_driver.exe WORK
#
# Needs the environment of scripts/testenv.sh.
set -euo pipefail
STATION_BUILT=$1
DRIVER=$2
WORK=$3
source "$(dirname "$0")/station_common.sh"

kiss_port=$(free_port)
write_settings "kiss_port=$kiss_port"
SENT="N0TST>APQAV: operator through the flood"
BOUND=10

flooder= recorder=
trap 'end_helper flooder; end_helper recorder' EXIT

attempt() {
  rm -f "$log" "$WORK/cable.wav" "$WORK/flood.txt"
  parecord --device=vcable.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav "$WORK/cable.wav" &
  recorder=$!
  start_station
  drive wait-text 60 "KISS server listening on 127.0.0.1:$kiss_port" || { drive monitor; fail "the KISS server is not listening"; }

  # The client: persistence 255, then frames without pause for at most 60 s,
  # each numbered so that atest's decodes can be counted.
  python3 - "$kiss_port" >"$WORK/flood.txt" 2>&1 <<'PY' &
import socket, sys, time
def addr(call, last):
    out = bytes(ord(c) << 1 for c in call.ljust(6))
    return out + bytes([0x60 | (1 if last else 0)])
def frame(n):
    return addr("APQAV", False) + addr("K1FLD", True) + b"\x03\xf0" + b"flood %05d" % n
def kiss(data):
    return b"\xc0\x00" + data.replace(b"\xdb", b"\xdb\xdd").replace(b"\xc0", b"\xdb\xdc") + b"\xc0"
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"\xc0\x02\xff\xc0")
end = time.monotonic() + 60
n = 0
while time.monotonic() < end:
    s.sendall(kiss(frame(n)))
    n += 1
    time.sleep(0.01)
print("sent", n)
PY
  flooder=$!
  until_logged "CLIENT TX complete frames=" 30 || { drive monitor; fail "the client's frames did not go on the air"; }

  drive set-text 1005 "operator through the flood"
  local pressed=$SECONDS
  drive command 1006
  drive wait-text "$BOUND" "TX: AX.25 UI frame sent: operator through the flood" ||
    { drive monitor; fail "SEND was not on the air within ${BOUND}s of pressing it while the client flooded"; }
  echo "SEND on the air after at most $((SECONDS - pressed + 1)) s of the client's flood"
  until_logged "CLIENT TX complete frames=" 10 || fail "no client burst"
  # The client goes on after the operator.
  local bursts
  bursts=$(grep -cF "CLIENT TX complete frames=" "$log" || true)
  for _ in $(seq 1 100); do
    [ "$(grep -cF "CLIENT TX complete frames=" "$log" || true)" -gt "$bursts" ] && break
    sleep 0.1
  done
  [ "$(grep -cF "CLIENT TX complete frames=" "$log" || true)" -gt "$bursts" ] || fail "the client's frames stopped after SEND"
  end_helper flooder

  drive close "$MAIN_TITLE"
  drive wait-gone 30 || fail "the main window did not close"
  wait $station || fail "the station exited with an error"
  end_helper recorder

  local sends
  sends=$(grep -cF "TX complete mode=PACKET keying=VOX bytes=" "$log" || true)
  [ "$sends" -eq 1 ] || fail "the log shows $sends SEND transmissions for one SEND"
  atest_lines "$WORK/cable.wav" >"$WORK/decoded.txt"
  local flood
  flood=$(grep -cF "K1FLD>APQAV: flood " "$WORK/decoded.txt" || true)
  [ "$flood" -gt 0 ] || fail "atest decoded none of the client's frames from the cable (see $WORK/decoded.txt)"
  echo "atest decoded $flood of the client's frames"
  if ! grep -qxF "$SENT" "$WORK/decoded.txt"; then
    run_again "the station sent the SEND whole but the cable spoiled it (atest decoded $flood client frames)"
  fi
  return 0
}

three_runs attempt "SEND on the air within ${BOUND}s while a client flooded at persistence 255; the client's frames went out too" \
  "atest did not decode the SEND in any of three runs (see $WORK/decoded.txt)"
