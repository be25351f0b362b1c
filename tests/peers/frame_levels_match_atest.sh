#!/usr/bin/env bash
# The frame levels qav-modem decode --levels reports, against atest's
# "audio level = L(M/S)" for the same frames. The two use different scales
# (atest's figures are proportional to the amplitude: doubling the audio
# doubles them), so what must agree is how much louder or quieter each file
# reads than a reference file: 20*log10 of atest's ratio against the
# difference of qav's dB figures, within 1 dB, for the frame level and for
# each tone. The files are gen_packets' frames through sox: gains for the
# level, and equalizers that tilt the tones for the twist.
#
# atest's tone figures lean toward the stronger tone once the twist passes
# about 5 dB, so the files compared with it stay within that; on the files
# tilted further, the tone at the equalizer's centre frequency must read
# what sox did to it (its gain there is the equalizer's plus the gain's).
source "$(dirname "$0")/common.sh"

packets="$WORK/packets.txt"
: >"$packets"
for i in $(seq 1 6); do
  case $((i % 3)) in
    0) echo "K1ABC-$i>APRS,WIDE1-1:>status report number $i, a little longer than the others" ;;
    1) echo "N0CALL>CQ:The quick brown fox jumps over the lazy dog $i" ;;
    2) echo "W2XYZ-9>APQAV,WIDE2-2:!4903.50N/07201.75W>packet $i" ;;
  esac >>"$packets"
done
gen_packets -r 48000 -o "$WORK/reference.wav" "$packets" >/dev/null 2>&1

# The mean over the file's frames, in dB, of atest's figures (20*log10 of
# each) and of qav's: "level mark space" for each decoder. Both must hear
# all six frames.
atest_means() {
  atest -B 1200 "$1" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' |
    sed -n 's/.*audio level = \([0-9]*\)(\([0-9]*\)\/\([0-9]*\)).*/\1 \2 \3/p' |
    awk 'function db(x) { return 20 * log(x) / log(10) }
         { l += db($1); m += db($2); s += db($3); n++ }
         END { if (n == 6) printf "%.2f %.2f %.2f\n", l / n, m / n, s / n; else print "heard " n }'
}
qav_means() {
  "$QAV_MODEM" decode --levels "$1" 2>/dev/null |
    sed -n 's/.* level=\([-0-9.]*\) mark=\([-0-9.]*\) space=\([-0-9.]*\)$/\1 \2 \3/p' |
    awk '{ l += $1; m += $2; s += $3; n++ }
         END { if (n == 6) printf "%.2f %.2f %.2f\n", l / n, m / n, s / n; else print "heard " n }'
}

read -r a_l a_m a_s <<<"$(atest_means "$WORK/reference.wav")"
read -r q_l q_m q_s <<<"$(qav_means "$WORK/reference.wav")"
[ -n "$a_s" ] || fail "atest did not hear the reference file's six frames ($a_l $a_m)"
[ -n "$q_s" ] || fail "qav-modem did not hear the reference file's six frames ($q_l $q_m)"
printf 'reference: qav level %s mark %s space %s dBFS; atest %s %s %s dB of its own scale\n' \
  "$q_l" "$q_m" "$q_s" "$a_l" "$a_m" "$a_s"

# name | sox effects | which figures to compare (L: level, T: the tones)
cases=(
  "gain -4 dB|gain -4|LT"
  "gain +3 dB|gain 3|LT"
  "gain +6 dB|gain 6|LT"
  "gain +9 dB|gain 9|LT"
  "space cut 6 dB|equalizer 2200 1.5q -6 gain 4|T"
  "space cut 3 dB|equalizer 2200 1.5q -3 gain 2|T"
  "mark cut 3 dB|equalizer 1200 1.5q -3 gain 2|T"
  "mark cut 6 dB|equalizer 1200 1.5q -6 gain 4|T"
  "space boost 4 dB|equalizer 2200 1.5q 4|T"
)
bad=0
printf '%-17s %-26s %-26s %-26s\n' file "level: qav atest diff" "mark: qav atest diff" "space: qav atest diff"
for c in "${cases[@]}"; do
  IFS='|' read -r name effects compare <<<"$c"
  # shellcheck disable=SC2086
  sox "$WORK/reference.wav" -b 16 "$WORK/file.wav" $effects 2>/dev/null
  read -r al am as <<<"$(atest_means "$WORK/file.wav")"
  read -r ql qm qs <<<"$(qav_means "$WORK/file.wav")"
  [ -n "$as" ] || fail "$name: atest did not hear the six frames ($al $am)"
  [ -n "$qs" ] || fail "$name: qav-modem did not hear the six frames ($ql $qm)"
  row=$(awk -v ql="$ql" -v qm="$qm" -v qs="$qs" -v al="$al" -v am="$am" -v as="$as" \
            -v rql="$q_l" -v rqm="$q_m" -v rqs="$q_s" -v ral="$a_l" -v ram="$a_m" -v ras="$a_s" -v cmp="$compare" '
    function cell(q, a, checked,   d) {
      d = q - a
      if (checked && (d > 1 || d < -1)) failed = 1
      return sprintf("%+6.2f %+6.2f %+5.2f%s", q, a, d, checked ? "   " : " - ")
    }
    BEGIN {
      L = index(cmp, "L") > 0; T = index(cmp, "T") > 0
      line = cell(ql - rql, al - ral, L) "  " cell(qm - rqm, am - ram, T) "  " cell(qs - rqs, as - ras, T)
      print line (failed ? "  FAIL" : "")
    }')
  printf '%-17s %s\n' "$name" "$row"
  case $row in *FAIL) bad=1 ;; esac
done
echo "(each figure in dB against the reference file; '-' marks one not compared: a file's RMS level under"
echo " twist differs from atest's level by definition)"

# Tilted further than atest follows: the tone at the equalizer's centre
# reads what sox made of it, -12 dB of equalizer and +4 dB of gain.
for c in "space|2200|$q_s|3" "mark|1200|$q_m|2"; do
  IFS='|' read -r tone hz ref field <<<"$c"
  sox "$WORK/reference.wav" -b 16 "$WORK/file.wav" equalizer "$hz" 1.5q -12 gain 4 2>/dev/null
  means=$(qav_means "$WORK/file.wav")
  got=$(echo "$means" | awk -v f="$field" '{ print $f }')
  [ -n "$got" ] || fail "$tone cut 12 dB: qav-modem did not hear the six frames ($means)"
  twist=$(echo "$means" | awk '{ printf "%+.1f", $2 - $3 }')
  atest_reads=$(atest_means "$WORK/file.wav" | awk -v f="$field" -v r="$([ "$tone" = space ] && echo "$a_s" || echo "$a_m")" \
    '{ printf "%+.2f", $f - r }')
  change=$(awk -v g="$got" -v r="$ref" 'BEGIN { printf "%+.2f", g - r }')
  echo "$tone cut 12 dB (+4 dB gain, twist $twist dB): qav reads the $tone tone $change dB (sox made it -8.00), atest $atest_reads"
  awk -v c="$change" 'BEGIN { exit !(c > -9 && c < -7) }' || bad=1
done

[ "$bad" -eq 0 ] || fail "qav's frame levels do not follow atest's or sox's within 1 dB"
echo "ok: qav's level and tone differences agree with atest's within 1 dB, and with sox's equalizer beyond"
