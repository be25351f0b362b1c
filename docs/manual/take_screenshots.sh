#!/usr/bin/env bash
# Screenshots of this build's station for the user manual, taken on the
# virtual display and sound card of scripts/testenv.sh: the main window at
# its first start, the Radio / Audio Setup dialog with each keying's
# settings, packets arriving in the packet monitor, and the compact layout.
# Each picture is cropped to the windows and saved without transparency or
# time stamps.
#
#   take_screenshots.sh STATION.exe station_driver.exe OUTDIR
set -euo pipefail
STATION_BUILT=$1
DRIVER=$2
OUT=$3
MAIN_TITLE="QAV v1.0 BETA U2 Public Clean By Q0ZZZ - 1200 Baud Packet / APRS / Digipeater"
RADIO_TITLE="QAV - Radio / Audio Setup"

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] && pactl info >/dev/null 2>&1 || fail "run inside scripts/testenv.sh"

work="$OUT.station"
rm -rf "$OUT" "$work"
mkdir -p "$OUT" "$work"
cp "$STATION_BUILT" "$work/QAV_v1.0_BETA.exe"

drive() { wine "$DRIVER" "$@"; }
picture() {
  sleep 1
  import -window root png:- | convert png:- -trim +repage -strip "PNG24:$OUT/$1.png"
}

wine "$work/QAV_v1.0_BETA.exe" >"$work/station.out" 2>&1 &
station=$!
drive wait-text 60 "RX idle - open Setup > Radio / Audio Setup and press START RX" || fail "the station did not start"
picture main

drive command 2101
for keying in 0:vox 1:external 2:hamlib; do
  drive dialog-select "$RADIO_TITLE" 3006 "${keying%%:*}"
  picture "radio_${keying#*:}"
done
drive dialog-command "$RADIO_TITLE" 3004
drive wait-text 30 "RX RUNNING - live Bell-202 capture active" || fail "receive did not start"
drive close "$RADIO_TITLE"

cat >"$work/packets.txt" <<'PACKETS'
N0CALL-9>APRS,WIDE1-1,WIDE2-1:!4903.50N/07201.75W>mobile on the highway
K1ABC>APQAV,WIDE2-2:>QAV station on the air
W2XYZ-7>CQ:Hello from the packet monitor
PACKETS
gen_packets -r 48000 -o "$work/packets.wav" "$work/packets.txt" >/dev/null 2>&1
paplay --device=vcable "$work/packets.wav"
drive wait-text 20 "RX: W2XYZ-7>CQ: Hello from the packet monitor" || fail "the packets did not arrive"
picture receiving

drive client-size 500 340 >/dev/null
picture compact

drive close "$MAIN_TITLE"
drive wait-gone 30 || fail "the station did not close"
wait $station
