#!/usr/bin/env bash
# What qav-modem encode writes must decode with atest and multimon-ng to the
# same frame: addresses, path and information byte for byte.
source "$(dirname "$0")/common.sh"

check() {
  local src=$1 dest=$2 path=$3 info=$4 expect=$5
  local wav="$WORK/burst.wav"
  "$QAV_MODEM" encode --src "$src" --dest "$dest" --path "$path" --info "$info" --out "$wav" 2>/dev/null

  local atest_out
  atest_out=$(atest_lines "$wav")
  [ "$atest_out" = "$expect" ] || fail "atest decoded '$atest_out', expected '$expect'"

  local mm_out
  mm_out=$(sox "$wav" -t raw -r 22050 -e signed-integer -b 16 -c 1 - 2>/dev/null |
           multimon-ng -q -a AFSK1200 -t raw - 2>&1)
  # multimon-ng names SSID 0 explicitly: N0CALL-0.
  local mm_src=${src^^} mm_dest=${dest^^}
  [[ $mm_src == *-* ]] || mm_src+="-0"
  [[ $mm_dest == *-* ]] || mm_dest+="-0"
  local mm_header="fm $mm_src to $mm_dest"
  grep -qF -- "$mm_header" <<<"$mm_out" || fail "multimon-ng did not decode '$mm_header':\n$mm_out"
  grep -qF -- "$info" <<<"$mm_out" || fail "multimon-ng lost the information '$info':\n$mm_out"
  echo "ok: $expect"
}

check N0CALL APRS "" "hello" "N0CALL>APRS: hello"
check N0CALL-7 APRS "WIDE1-1,WIDE2-1" ">QAV test 1200 baud" "N0CALL-7>APRS,WIDE1-1,WIDE2-1: >QAV test 1200 baud"
check k1abc-15 cq "direct" "The quick brown fox jumps over the lazy dog 0123456789" \
  "K1ABC-15>CQ: The quick brown fox jumps over the lazy dog 0123456789"
check W1AW-1 APQAV "WIDE2-2" '!4903.50N/07201.75W>~~~~~ stuffed bits ~~~~~' \
  'W1AW-1>APQAV,WIDE2-2: !4903.50N/07201.75W>~~~~~ stuffed bits ~~~~~'

# A refused callsign prints the station's own message and exits 2.
set +e
msg=$("$QAV_MODEM" encode --src N0CALL --dest TOOLONGX --info x --out "$WORK/x.wav" 2>&1)
rc=$?
set -e
[ $rc -eq 2 ] || fail "refused destination exited $rc"
[ "$msg" = "destination: callsign must be 1-6 characters" ] || fail "unexpected message: $msg"
[ ! -e "$WORK/x.wav" ] || fail "a refused frame still wrote a file"
echo "ok: refusal"
