#!/usr/bin/env bash
# The receive meter of the real station: Radio / Audio Setup open with
# receive running while a 1000 Hz tone at a known level plays into the
# virtual sound card; the dialog's meter reads that level within 1 dB,
# both as level and as peak. The same tone driven past full scale is
# marked as clipping, with the advice to turn it down.
#
#   station_meter.sh STATION.exe station_driver.exe WORK
#
# Needs the environment of scripts/testenv.sh.
set -euo pipefail
STATION_BUILT=$1
DRIVER=$2
WORK=$3
source "$(dirname "$0")/station_common.sh"

# tone FILE DBFS GAIN SECONDS: a 1000 Hz sine of that level, times gain,
# clamped to full scale as a sound card clips it.
tone() {
  python3 - "$@" <<'PY'
import math, struct, sys, wave
path, dbfs, gain, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
amp = 32768 * 10 ** (dbfs / 20) * gain
n = int(48000 * seconds)
samples = (max(-32768, min(32767, round(amp * math.sin(2 * math.pi * 1000 * i / 48000)))) for i in range(n))
with wave.open(path, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<h", s) for s in samples))
PY
}

# The meter's figures as the dialog shows them: "LEVEL PEAK" in dBFS.
meter() {
  drive dialog-labels "$RADIO_TITLE" | tr -d '\r' |
    sed -n 's/^level \(-\{0,1\}[0-9.]*\) dBFS  peak \(-\{0,1\}[0-9.]*\) dBFS.*/\1 \2/p'
}
within() { python3 -c "import sys; sys.exit(0 if abs(float('$1') - float('$2')) <= float('$3') else 1)"; }

start_station
drive wait-text 60 "RX idle - open Setup > Radio / Audio Setup and press START RX" || fail "the station did not start"
drive command 2101
drive dialog-command "$RADIO_TITLE" 3004
drive wait-text 30 "RX RUNNING - live Bell-202 capture active" || { drive monitor; fail "receive did not start"; }

# Five readings half a second apart in the middle of an 8-s tone; four
# must be within 1 dB. A reading below it is the cable losing a burst,
# for which the tone plays again (three times at most); one above is the
# meter's fault.
want=-20
tone "$WORK/tone.wav" "$want" 1 8
read_ok=
for play in 1 2 3; do
  paplay --device=vcable "$WORK/tone.wav" &
  player=$!
  sleep 2.5
  good=0 high=0 readings=()
  for i in 1 2 3 4 5; do
    r=$(meter)
    readings+=("${r:-none}")
    if [ -n "$r" ] && within "${r% *}" "$want" 1 && within "${r#* }" "$want" 1; then
      good=$((good + 1))
    elif [ -n "$r" ] && python3 -c "import sys; sys.exit(0 if float('${r% *}') > $want + 1 else 1)"; then
      high=$((high + 1))
    fi
    sleep 0.5
  done
  wait "$player"
  echo "play $play: level/peak readings (dBFS) of a $want dBFS tone: ${readings[*]}"
  [ "$high" -eq 0 ] || fail "the meter read above the tone's level: ${readings[*]}"
  if [ "$good" -ge 4 ]; then read_ok=1; break; fi
done
[ -n "$read_ok" ] || fail "the meter did not read $want dBFS within 1 dB in three plays"

# Twice full scale, clamped.
tone "$WORK/clipped.wav" 0 2 4
paplay --device=vcable "$WORK/clipped.wav" &
player=$!
clip_ok=
for i in $(seq 1 20); do
  labels=$(drive dialog-labels "$RADIO_TITLE" | tr -d '\r')
  if grep -q "CLIPPING$" <<<"$labels" && grep -qxF "clipping: turn it down" <<<"$labels"; then clip_ok=1; break; fi
  sleep 0.25
done
wait "$player"
[ -n "$clip_ok" ] || fail "a clipped tone was not marked as clipping: $labels"
echo "clipped tone: $(grep '^level ' <<<"$labels")"

drive close "$RADIO_TITLE"
drive close "$MAIN_TITLE"
drive wait-gone 30 || fail "the main window did not close"
wait $station || fail "the station exited with an error"
echo "ok: the meter read a $want dBFS tone within 1 dB and marked a clipped one"
