#!/usr/bin/env bash
# A burst made by the modulator and played on the default output through
# the wave-out device is recorded from the cable and decoded by atest, an
# independent demodulator, to the same frame.
source "$(dirname "$0")/common.sh"

rec="$WORK/recorded.wav"
parecord --device=vcable.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav "$rec" &
recorder=$!
sleep 0.5
wine "$PROBE" play --src N0CALL-7 --dest APRS --path WIDE1-1,WIDE2-1 \
  --info '!4903.50N/07201.75W>QAV on the cable' >"$WORK/play.txt" 2>&1 || { cat "$WORK/play.txt"; kill -INT $recorder; fail "play"; }
sleep 0.5
kill -INT $recorder
wait $recorder || true
tr -d '\r' <"$WORK/play.txt" | grep -qx played || fail "the probe did not report the burst played"

atest_lines "$rec" >"$WORK/atest.txt"
cat "$WORK/atest.txt"
expected='N0CALL-7>APRS,WIDE1-1,WIDE2-1: !4903.50N/07201.75W>QAV on the cable'
[ "$(sort -u "$WORK/atest.txt")" = "$expected" ] || fail "atest did not decode exactly the burst's frame"
echo "ok: atest decoded the played burst"
