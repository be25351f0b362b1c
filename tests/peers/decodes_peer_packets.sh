#!/usr/bin/env bash
# 60 packets written by gen_packets (an independent modulator) must all be
# reported by qav-modem decode, each exactly once, with its monitor line.
source "$(dirname "$0")/common.sh"

packets="$WORK/packets.txt"
expected="$WORK/expected.txt"
: >"$packets"
: >"$expected"
for i in $(seq 1 60); do
  case $((i % 3)) in
    0) line="K1ABC-$((i % 15 + 1))>APRS,WIDE1-1,WIDE2-1:>status report number $i" ;;
    1) line="N0CALL>CQ:The quick brown fox jumps over the lazy dog $i" ;;
    2) line="W2XYZ-9>APQAV,WIDE2-2:!4903.50N/07201.75W>packet $i of sixty" ;;
  esac
  echo "$line" >>"$packets"
  # The station's monitor line puts a space after the colon; gen_packets
  # keeps each line's LF in the information field.
  echo "${line/:/: }<0x0A>" >>"$expected"
done

gen_packets -r 48000 -o "$WORK/peer.wav" "$packets" >/dev/null 2>&1
"$QAV_MODEM" decode "$WORK/peer.wav" >"$WORK/decoded.txt" 2>"$WORK/summary.txt"
cat "$WORK/summary.txt"

if ! diff <(sort "$expected") <(sort "$WORK/decoded.txt") >"$WORK/diff.txt"; then
  cat "$WORK/diff.txt" >&2
  fail "decoded packets differ from the 60 sent"
fi
echo "ok: all 60 packets decoded once"
