#!/usr/bin/env bash
# The station program whole, as a newcomer meets it: started in a fresh
# folder, Setup > Radio / Audio Setup opened, START RX pressed, and packets
# from an independent modulator (gen_packets) played into the virtual sound
# card appear in the packet monitor as "RX: ...". Closing the window leaves
# the configuration file, the last receive capture and the log lines behind.
# Screenshots of both layouts and of the dialog land in WORK/shots.
#
#   station_receives_packets.sh STATION.exe station_driver.exe WORK
#
# Needs the environment of scripts/testenv.sh.
set -euo pipefail
STATION_BUILT=$1
DRIVER=$2
WORK=$3
source "$(dirname "$0")/station_common.sh"
capture="$WORK/station/QAV_v1.0_BETA_Last_RX.wav"
mkdir -p "$WORK/shots"

shot() { import -window root "$WORK/shots/$1.png"; }
label_is() { drive labels | tr -d '\r' | grep -qxF -- "$1"; }

start_station

# Receive stays idle until the operator starts it.
drive wait-text 60 "RX idle - open Setup > Radio / Audio Setup and press START RX" || fail "the station did not start"
label_is "RX: IDLE" || fail "RX label is not idle at start"
shot main_default

drive command 2101
sleep 1
shot radio_dialog
drive dialog-command "$RADIO_TITLE" 3004
drive wait-text 30 "RX RUNNING - live Bell-202 capture active" || { drive monitor; fail "receive did not start"; }
drive wait-text 5 "Starting RX: Windows Default / WAVE_MAPPER threshold=350" || fail "no start line for the default device"
# Each keying's group of settings; the close box keeps none of it.
drive dialog-select "$RADIO_TITLE" 3006 1
sleep 0.5
shot radio_dialog_external
drive dialog-select "$RADIO_TITLE" 3006 2
sleep 0.5
shot radio_dialog_hamlib
drive close "$RADIO_TITLE"
label_is "RX: RUNNING" || fail "RX label is not running"

packets="$WORK/packets.txt"
: >"$packets"
for i in $(seq 1 8); do
  case $((i % 4)) in
    0) echo "K1ABC-$i>APRS,WIDE1-1,WIDE2-1:>status report number $i" ;;
    1) echo "N0CALL>CQ:The quick brown fox jumps over the lazy dog $i" ;;
    2) echo "W2XYZ-9>APQAV,WIDE2-2:!4903.50N/07201.75W>packet $i of 8" ;;
    3) echo "Q0ZZZ-1>BEACON:tab	and {braces} $i" ;;
  esac >>"$packets"
done
gen_packets -r 48000 -o "$WORK/packets.wav" "$packets" >/dev/null 2>&1
paplay --device=vcable "$WORK/packets.wav"

# The monitor line puts a blank after the colon and shows the line feed
# gen_packets leaves in each information field, and the tab, visibly.
while IFS= read -r p; do
  want="RX: $(printf '%s' "$p" | sed 's/:/: /' | sed 's/\t/<0x09>/g')<0x0A>"
  drive wait-text 20 "$want" || { drive monitor; fail "the monitor does not show $want"; }
done <"$packets"
drive monitor | tr -d '\r' >"$WORK/monitor.txt"
[ "$(grep -c '^RX: ' "$WORK/monitor.txt")" -eq 8 ] || fail "the monitor shows $(grep -c '^RX: ' "$WORK/monitor.txt") RX lines for 8 packets"
label_is "CRC: OK" || fail "CRC label does not say OK"
shot main_receiving

# Both layouts at the smallest sizes that give them.
size=$(drive client-size 836 400 | tr -d '\r')
[ "${size%% *}" -eq 836 ] || fail "could not size the client area to 836 wide (got $size)"
sleep 1
shot main_wide_minimum
size=$(drive client-size 500 340 | tr -d '\r')
echo "smallest client area the window allows: $size"
sleep 1
shot main_compact_minimum

drive close "$MAIN_TITLE"
drive wait-gone 30 || fail "the main window did not close"
wait $station || fail "the station exited with an error"

[ -f "$cfg" ] || fail "no configuration file"
grep -q $'^rx_threshold=350\r$' "$cfg" || fail "the configuration file does not hold the threshold"
grep -q $'^mode=PACKET\r$' "$cfg" || fail "the configuration file does not hold the mode"
[ -f "$capture" ] || fail "no last receive capture"
bytes=$(od -An -tu4 -j40 -N4 "$capture" | tr -d ' ')
n=$((bytes / 2))
[ "$(stat -c %s "$capture")" -eq $((44 + bytes)) ] || fail "the capture file's size does not match its header"
[ "$n" -gt 0 ] && [ "$n" -le 192000 ] || fail "the capture file holds $n samples"

for line in "QAV v1.0 BETA starting" \
            "QAV v1.0 BETA DIGI/DCD SELF-TEST PASSED: WIDE1-1 / WIDE2-1 / WIDE2-2 / duplicate fingerprint / Bell-202 DCD" \
            "Delayed startup complete; RX left idle by design" \
            "RX started: Windows Default / WAVE_MAPPER id=4294967295 threshold=350" \
            "RX capture saved: " \
            "QAV v1.0 BETA closed"; do
  grep -qF -- "$line" "$log" || fail "the log has no line \"$line\""
done
[ "$(grep -c ' RX VALID ' "$log")" -eq 8 ] || fail "the log has $(grep -c ' RX VALID ' "$log") RX VALID lines for 8 packets"
tail -n 1 "$log" | grep -q "QAV v1.0 BETA closed" || fail "\"closed\" is not the last log line"
echo "ok: 8 packets shown in the monitor; configuration, capture ($n samples) and log written; screenshots in $WORK/shots"
