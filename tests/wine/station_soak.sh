#!/usr/bin/env bash
# Endurance run of the whole station: the real program under Wine for
# MINUTES minutes, with packets played into the virtual cable without pause
# (fresh gen_packets frames, half of them asking for a WIDE2-2 repeat, and
# the real recordings in turn), the digipeater on, fixed-interval APRS
# beacons every minute keyed through HAMLIB PTT (the rigctld double beside
# the station), and a simulated GPS on COM5. The station's memory, handle
# and thread counts are sampled every minute. At the end it prints what was
# played, heard, repeated and beaconed, the counts' first, largest and last
# values, every "still running" or error line of the log, and whether the
# last PTT command to the rig was a release.
#
#   station_soak.sh STATION.exe station_driver.exe rigctld.exe RECORDINGS_DIR WORK MINUTES
#
# A report, not a test: it fails only when the station cannot be started
# or driven. Needs the environment of scripts/testenv.sh.
set -euo pipefail
STATION_BUILT=$1
DRIVER=$2
RIGCTLD=$3
RECORDINGS=$4
WORK=$5
MINUTES=$6
[[ "$MINUTES" =~ ^[1-9][0-9]*$ ]] || { echo "MINUTES must be a whole number of minutes" >&2; exit 2; }
source "$(dirname "$0")/station_common.sh"
source "$(dirname "$0")/gps_common.sh"

mkdir -p "$WORK/station/Hamlib" "$WORK/packets"
cp "$RIGCTLD" "$WORK/station/Hamlib/rigctld.exe"
rig_record="$WORK/rigctld.txt"
export QAV_RIGCTLD_DOUBLE_RECORD
QAV_RIGCTLD_DOUBLE_RECORD=$(winepath -w "$rig_record")
export QAV_RIGCTLD_DOUBLE=

printf '%s\r\n' "# QAV settings" "mode=APRS" "my_call=N0TST" "dest=APQAV" "path=WIDE1-1" \
  "keying=HAMLIB PTT" "rig_model=3073" "rig_name=soak rig" "rig_com=COM7" "rig_baud=9600" \
  "position_source=GPS" "gps_com=COM5" "gps_baud=4800" "beacon_mode=FIXED INTERVAL" "fixed_interval=1 min" \
  "aprs_comment=QAV soak" "digi_mode=WIDE1/WIDE2 NEW-N" "digi_call=N0TST-1" "digi_max_hops=2" \
  "digi_dupe_seconds=30" >"$cfg"

# What each real recording holds for a decoder, counted once by atest.
recordings=()
declare -A audible
for f in "$RECORDINGS"/*.wav; do
  recordings+=("$f")
  audible[$f]=$(atest_lines "$f" | wc -l)
done
[ ${#recordings[@]} -gt 0 ] || fail "no recordings in $RECORDINGS"

recorder=
player=
sampler=
trap 'end_helper player; end_helper sampler; end_helper recorder; end_helper simulator' EXIT

parecord --device=vcable.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav "$WORK/cable.wav" &
recorder=$!
start_gps 000.0 000.0

start_station
start_receive

# The station is half duplex: it hears nothing from the moment a
# transmission is being prepared until receive has resumed after it. The
# player keeps out of those times, so what the station misses is its own
# fault and not the test's: before each burst it waits for the station's
# transmission under way to end, and after a frame it waits (bounded) until
# the station has heard it and, for a frame that asks for one, sent or
# dropped its repeat.
transmitting() {
  [ "$(grep -oE 'TX stage (FRAME READY|RX RESUME SETTLE)' "$log" 2>/dev/null | tail -1)" = "TX stage FRAME READY" ]
}
until_quiet() {
  local end=$((SECONDS + 20)) waited=
  while transmitting && [ $SECONDS -lt $end ]; do
    waited=1
    sleep 0.1
  done
  [ -z "$waited" ] || sleep 0.5
}
# Until the log holds a line matching $1, for at most $2 seconds.
until_logged() {
  local end=$((SECONDS + $2))
  until grep -qE "$1" "$log" 2>/dev/null; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# The player: one round is three frames asking for a repeat and three that
# do not, each new, then one real recording, with a short random gap after
# each burst.
play_rounds() {
  local round=0 played=0 f text
  while :; do
    round=$((round + 1))
    for i in 1 2 3 4 5 6; do
      text="soak round $round frame $i"
      if [ $i -le 3 ]; then
        printf '%s\n' "K$i""SOA-$((round % 16))>APRS,WIDE2-2:$text" >"$WORK/packets/one.txt"
      else
        printf '%s\n' "W$i""SOA>APRS:$text" >"$WORK/packets/one.txt"
      fi
      gen_packets -r 48000 -o "$WORK/packets/one.wav" "$WORK/packets/one.txt" >/dev/null 2>&1
      until_quiet
      paplay --device=vcable "$WORK/packets/one.wav"
      played=$((played + 1))
      echo "$played" >"$WORK/generated_played"
      if until_logged "RX VALID .*: $text<" 5 && [ $i -le 3 ]; then
        until_logged "DIGI (TX complete|DROP|DUPLICATE).*: $text<" 15 || true
      fi
      sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.1f", 0.3 + (r % 20) / 10 }')"
    done
    f=${recordings[$(((round - 1) % ${#recordings[@]}))]}
    until_quiet
    paplay --device=vcable "$f"
    echo "$f" >>"$WORK/recordings_played"
    sleep 3
  done
}
: >"$WORK/recordings_played"
echo 0 >"$WORK/generated_played"
play_rounds &
player=$!

sample() {
  while :; do
    { printf '%s ' "$(date -u +%H:%M:%S)"; drive process-stats | tr -d '\r'; } >>"$WORK/stats.txt" || true
    sleep 60
  done
}
: >"$WORK/stats.txt"
sample &
sampler=$!

sleep $((MINUTES * 60))
end_helper player
end_helper sampler
sleep 5
{ printf '%s ' "$(date -u +%H:%M:%S)"; drive process-stats | tr -d '\r'; } >>"$WORK/stats.txt" || true
drive close "$MAIN_TITLE"
drive wait-gone 60 || fail "the main window did not close"
wait $station || fail "the station exited with an error"
end_helper recorder
end_helper simulator

# The figures.
generated=$(cat "$WORK/generated_played")
real_frames=0
real_plays=0
while read -r f; do
  [ -n "$f" ] || continue
  real_plays=$((real_plays + 1))
  real_frames=$((real_frames + ${audible[$f]}))
done <"$WORK/recordings_played"
heard=$(grep -c " RX VALID " "$log" || true)
digipeated=$(grep -c " DIGI TX complete " "$log" || true)
beacons=$(grep -c " TX complete mode=APRS keying=HAMLIB PTT " "$log" || true)
# What an independent decoder heard on the cable from other stations, and
# which of those frames the station's log does not have (both written with
# upper-case hexadecimal for the bytes shown as <0xNN>).
upper_hex() { perl -pe 's/<0x([0-9a-fA-F]{2})>/"<0x" . uc($1) . ">"/ge'; }
atest_lines "$WORK/cable.wav" | upper_hex | sed 's/<0x0A>$//' | grep -v '^N0TST>' | grep -vF 'N0TST-1*' |
  sort >"$WORK/atest_others.txt" || true
sed -n 's/^.* RX VALID //p' "$log" | tr -d '\r' | upper_hex | sed 's/<0x0A>$//' | sort >"$WORK/station_heard.txt"
missed=$(comm -23 <(sort -u "$WORK/atest_others.txt") <(sort -u "$WORK/station_heard.txt") | wc -l)

echo "== soak: $MINUTES min"
printf '%-34s %s\n' "frames played (generated)" "$generated" \
  "frames played (recordings)" "$real_frames in $real_plays plays" \
  "frames heard by the station" "$heard" \
  "frames atest heard on the cable" "$(wc -l <"$WORK/atest_others.txt") (not the station's own)" \
  "  of those the station missed" "$missed (distinct lines)" \
  "frames digipeated" "$digipeated" \
  "beacons sent" "$beacons"
echo "process (first / largest / last, $(wc -l <"$WORK/stats.txt") samples):"
for field in memory committed handles threads; do
  sed -n "s/.* $field=\([0-9]*\).*/\1/p" "$WORK/stats.txt" | awk -v f="$field" '
    NR == 1 { first = $1; max = $1 } { if ($1 > max) max = $1; last = $1 }
    END { if (NR) printf "  %-9s %s / %s / %s\n", f, first, max, last }'
done
echo "log lines about threads still running or errors:"
grep -iE "still running|error|failed|fail:" "$log" | tr -d '\r' | sed 's/^/  /' | head -20 || true
echo "  ($(grep -ciE "still running|error|failed|fail:" "$log" || true) in all)"
last_ptt=$(grep '^cmd=T ' "$rig_record" | tail -1 || true)
if [ "$last_ptt" = "cmd=T 0" ]; then
  echo "PTT: released at the end (the last command to the rig was \"T 0\")"
else
  echo "PTT: NOT released at the end (last command \"${last_ptt#cmd=}\")"
fi
grep -qF "QAV v1.0 BETA closed" "$log" && echo "station: closed normally" || echo "station: no close line in its log"
