#!/usr/bin/env bash
# 24 packets from an independent modulator (gen_packets), played into the
# cable from the Linux side, are heard by the station's receive engine on
# the default input; the decode worker reports each exactly once, in the log
# ("RX VALID") and in the updates for the window. Stop then writes the last
# seconds of that audio to the capture file.
source "$(dirname "$0")/common.sh"

packets="$WORK/packets.txt"
: >"$packets"
for i in $(seq 1 24); do
  case $((i % 3)) in
    0) echo "K1ABC-$((i % 16))>APRS,WIDE1-1,WIDE2-1:>status report number $i" ;;
    1) echo "N0CALL>CQ:The quick brown fox jumps over the lazy dog $i" ;;
    2) echo "W2XYZ-9>APQAV,WIDE2-2:!4903.50N/07201.75W>packet $i of 24" ;;
  esac >>"$packets"
done
# The station's monitor line puts a space after the colon; gen_packets keeps
# each line's LF in the information field.
sed 's/:/: /' "$packets" | sort >"$WORK/expected.txt"
gen_packets -r 48000 -o "$WORK/packets.wav" "$packets" >/dev/null 2>&1

wine "$PROBE" receive --stop-file "$(winepath -w "$WORK/stop")" >"$WORK/receive.txt" 2>"$WORK/receive.err" &
probe=$!
wait_for_line "$WORK/receive.txt" 60 '^started' || { cat "$WORK/receive.err"; fail "receive did not start"; }
paplay --device=vcable "$WORK/packets.wav"
# Stop once the log holds all 24 packets (or after 30 s, and the checks
# below say which are missing): work still waiting in the decode queue is
# dropped when receive stops.
for _ in $(seq 300); do
  [ "$(grep -c ' RX VALID ' "$WORK/QAV_v1.0_BETA.log" 2>/dev/null || true)" -ge 24 ] && break
  sleep 0.1
done
touch "$WORK/stop"
wait $probe || { cat "$WORK/receive.err"; fail "receive probe failed"; }

log="$WORK/QAV_v1.0_BETA.log"
# The LF each information field ends in is written visibly: it cannot start
# a log line of its own.
tr -d '\r' <"$log" | sed -n 's/^[0-9-]* [0-9:]* RX VALID //p' | sed 's/<0x0A>$//' | sort >"$WORK/logged.txt" || true
tr -d '\r' <"$log" | grep -v '^[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9:]\{8\} ' | grep -q . && fail "a log line lacks its time stamp"
tr -d '\r' <"$WORK/receive.txt" | sed -n 's/^line //p' | sed 's/<0x0A>$//' | sort >"$WORK/updates.txt"
echo "logged $(wc -l <"$WORK/logged.txt"), in updates $(wc -l <"$WORK/updates.txt"), sent 24"
diff "$WORK/expected.txt" "$WORK/logged.txt" || fail "the RX VALID log lines are not the 24 packets, once each"
diff "$WORK/expected.txt" "$WORK/updates.txt" || fail "the receive updates are not the 24 packets, once each"
grep -q 'RX started: Windows Default / WAVE_MAPPER id=4294967295 threshold=350 handle=0x' "$log" || fail "no start line"
# grep reads to the end: quitting at the first match could end tr with
# SIGPIPE, which pipefail takes for a failure.
tr -d '\r' <"$WORK/receive.txt" | grep '^update carrier=0 crc=-- status=RX RUNNING lines=0$' >/dev/null ||
  fail "no RX RUNNING update"
tail -n 1 "$WORK/receive.txt" | tr -d '\r' | grep -qx 'update carrier=0 crc=-- status=RX STOPPED lines=0' || fail "RX STOPPED is not the last update"

capture="$WORK/QAV_v1.0_BETA_Last_RX.wav"
[ -f "$capture" ] || fail "no capture file"
size=$(stat -c %s "$capture")
n=$(( $(od -An -tu4 -j40 -N4 "$capture" | tr -d ' ') / 2 ))
[ "$size" -eq $((44 + 2 * n)) ] || fail "capture file of $size bytes for $n samples"
[ "$n" -gt 0 ] && [ "$n" -le 192000 ] || fail "capture file holds $n samples"
grep -q "RX capture saved: .*QAV_v1.0_BETA_Last_RX.wav samples=$n" "$log" || fail "no capture line for $n samples"
# The last packet was decoded just before the stop: it is in the last 4 s.
last=$(tail -n 1 "$packets" | sed 's/:/: /')
atest_lines "$capture" | sed 's/<0x0[aA]>$//' | grep -qxF -- "$last" || fail "the capture file does not hold the last packet"
echo "ok: 24 packets reported once each; capture file of $n samples"
