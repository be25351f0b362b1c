#!/usr/bin/env bash
# The calibration tones on the air, whole: with receive running and the
# radio keyed through HAMLIB PTT (the rigctld double beside the station),
# SEND TONES in the Radio / Audio Setup dialog sends the mark, the space
# and the alternating pattern for 5 s each, and a fourth, of 60 s, is cut
# short by closing the station. The recording of the cable holds each tone
# at its frequency (within 1 Hz) for its length; the rig is keyed once per
# tone and released at the end of each and on closing, and nothing keys
# after it.
#
#   station_tones.sh STATION.exe station_driver.exe rigctld.exe WORK
#
# Needs the environment of scripts/testenv.sh.
set -euo pipefail
STATION_BUILT=$1
DRIVER=$2
RIGCTLD=$3
WORK=$4
source "$(dirname "$0")/station_common.sh"
mkdir -p "$WORK/station/Hamlib"
cp "$RIGCTLD" "$WORK/station/Hamlib/rigctld.exe"
rig_record="$WORK/rigctld.txt"
export QAV_RIGCTLD_DOUBLE_RECORD
QAV_RIGCTLD_DOUBLE_RECORD=$(winepath -w "$rig_record")
export QAV_RIGCTLD_DOUBLE=
printf '%s\r\n' "# QAV settings" "mode=PACKET" "my_call=N0TST" "dest=APQAV" "path=DIRECT" "keying=HAMLIB PTT" \
  "rig_model=3073" "rig_name=test rig" "rig_com=COM7" "rig_baud=9600" >"$cfg"

TONE_KIND=3020
TONE_LENGTH=3021
TONES=3022
names=("mark 1200 Hz" "space 2200 Hz" "alternating 1200/2200 Hz")

recorder=
trap 'end_helper recorder' EXIT

# The rig's PTT commands of its last session, one a line.
ptt_commands() { grep '^cmd=T ' "$rig_record" | sed 's/^cmd=//' | tr '\n' ' ' || true; }

attempt() {
  rm -f "$log" "$WORK/cable.wav" "$rig_record"
  parecord --device=vcable.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav "$WORK/cable.wav" &
  recorder=$!
  start_station
  start_receive
  drive command 2101
  local row
  for row in 0 1 2; do
    drive dialog-select "$RADIO_TITLE" $TONE_KIND $row
    drive dialog-select "$RADIO_TITLE" $TONE_LENGTH 0  # 5 s
    drive dialog-command "$RADIO_TITLE" $TONES
    drive wait-text 30 "TX: tones ${names[$row]} sent for 5.0s" || { drive monitor; fail "the ${names[$row]} tone did not complete"; }
    drive dialog-wait-text "$RADIO_TITLE" $TONES 30 "SEND TONES" || fail "the button did not read SEND TONES again"
    [ "$(ptt_commands)" = "T 1 T 0 " ] || fail "the rig was told \"$(ptt_commands)\" for the ${names[$row]} tone"
  done

  # A minute of mark, cut short by closing the station.
  drive dialog-select "$RADIO_TITLE" $TONE_KIND 0
  drive dialog-select "$RADIO_TITLE" $TONE_LENGTH 4  # 60 s
  drive dialog-command "$RADIO_TITLE" $TONES
  drive dialog-wait-text "$RADIO_TITLE" $TONES 10 "STOP TONES" || fail "the button did not read STOP TONES"
  until_logged "TONES TX stage AUDIO WRITE" 20 || fail "the long tone did not start"
  sleep 3
  drive close "$MAIN_TITLE"
  drive wait-gone 30 || fail "the main window did not close"
  wait $station || fail "the station exited with an error"
  end_helper recorder

  [ "$(ptt_commands)" = "T 1 T 0 " ] || fail "the rig was told \"$(ptt_commands)\" for the tone cut short by closing"
  [ "$(grep -cF "TONES TX stage PTT ON" "$log")" -eq 4 ] || fail "the log shows other than four keyings"
  [ "$(grep -cF "TONES TX stage PTT OFF" "$log")" -eq 4 ] || fail "the log shows other than four releases"
  [ "$(grep -cF "TONES TX stage RX RELEASE SETTLE" "$log")" -eq 4 ] || fail "receive was not paused for each tone"
  grep -qF "Closing: no transmission starts from here on; transmitter taken" "$log" ||
    fail "the closing did not find the tones on the air"
  grep -qF "Closing while the transmitter is still taken" "$log" && fail "the tones did not stop for the closing"
  local stopped
  stopped=$(sed -n 's/.*TONES TX stopped mark 1200 Hz after \([0-9.]*\)s of 60.0s.*/\1/p' "$log")
  [ -n "$stopped" ] || fail "the log does not say the long tone was stopped"
  # Nothing keyed after the closing stopped the tones.
  sed -n '/TONES TX stopped mark 1200 Hz after/,$p' "$log" | grep -E "stage (PTT ON|AUDIO WRITE)" &&
    fail "something keyed after the closing"

  python3 "$(dirname "$0")/tone_check.py" "$WORK/cable.wav" | tee "$WORK/tones.txt"
  if [ "$(wc -l <"$WORK/tones.txt")" -ne 4 ]; then
    # Under load the cable may drop a stretch, splitting a tone in two.
    run_again "the recording holds $(wc -l <"$WORK/tones.txt") stretches of tone, not 4 (see $WORK/tones.txt)"
    return 0
  fi
  python3 - "$WORK/tones.txt" "$stopped" <<'PY' || fail "a tone on the cable is not what was asked for (see $WORK/tones.txt)"
import re, sys
rows = open(sys.argv[1]).read().splitlines()
stopped = float(sys.argv[2])
def field(row, name):
    return re.search(name + r"=([0-9./]+)", row).group(1)
ok = True
for row, (kind, want, length) in zip(rows, [("steady", [1200.0], 5.0), ("steady", [2200.0], 5.0),
                                            ("alternating", [1100.0, 1700.0, 2300.0], 5.0),
                                            ("steady", [1200.0], stopped)]):
    got = [float(x) for x in field(row, "hz" if kind == "steady" else "lines").split("/")]
    if kind not in row or any(abs(g - w) > 1.0 for g, w in zip(got, want)):
        print("wrong frequency:", row); ok = False
    # The cable's buffering blurs the edges by some tens of milliseconds.
    if abs(float(field(row, "length")) - length) > 0.15:
        print("wrong length (%.1f s asked):" % length, row); ok = False
    if kind == "alternating" and float(field(row, "changes")) < 0.95:
        print("does not change tone at every bit:", row); ok = False
sys.exit(0 if ok else 1)
PY
  return 0
}

three_runs attempt "each tone on the cable at its frequency and length; keyed once each, released at the end and on closing" \
  "the cable spoiled the recording of the tones in each of three runs (see $WORK/tones.txt)"
