#!/usr/bin/env bash
# Receive evaluation: decodes recordings of impaired packets (made by
# qav-rx-sets) and the real recordings in SHARED/realaudio with qav-modem
# (each demodulator alone and both, at the station's default threshold),
# with atest -P E+ -F 1 and with multimon-ng -a AFSK1200, all in the same
# run, and prints frames decoded, false frames and processor time.
#
#   evaluate.sh QAV_MODEM QAV_RX_SETS WORK [SHARED]
#
# RX_EVAL_DECODERS names the decoders to run (default: all five), for a
# run of the station's own demodulators alone.
#
# A frame counts as decoded when its monitor line is among those sent; any
# other line a decoder prints is a false frame. Every packet sent is a UI
# frame, so each frame of another kind qav-modem reports (its summary's
# other_frames) is a false frame too, counted apart. The real recordings have no
# list of what was sent: there each decoder's distinct frames are counted,
# and the frames atest finds that a decoder misses are named.
set -euo pipefail

QAV_MODEM=$1
QAV_RX_SETS=$2
WORK=$3
SHARED=${4:-}
read -r -a DECODERS <<<"${RX_EVAL_DECODERS:-clock-search stream all atest multimon}"

mkdir -p "$WORK/sets" "$WORK/out"
if [ ! -e "$WORK/sets/.made" ] || [ "$QAV_RX_SETS" -nt "$WORK/sets/.made" ]; then
  echo "making the evaluation sets in $WORK/sets ..." >&2
  "$QAV_RX_SETS" "$WORK/sets" >"$WORK/sets/list.tmp"
  mv "$WORK/sets/list.tmp" "$WORK/sets/list"
  touch "$WORK/sets/.made"
fi

# Each decoder's frames as "SRC>DEST,PATH: info", one a line, without the
# has-been-repeated marks (atest shows only the last one).
unmark() { sed -E ':a;s/^([^:]*)\*/\1/;ta'; }
from_qav() { unmark; }
# atest shows a space that ends the information as <0x20>.
from_atest() {
  sed 's/\x1b\[[0-9;]*m//g' | sed -n 's/^\[[0-9.]*\] //p' | sed 's/:/: /; s/<0x20>/ /g' | unmark
}
from_multimon() {
  awk '/^AFSK1200: fm /{
         src=$3; dst=$5; sub(/-0$/, "", src); sub(/-0$/, "", dst)
         path=""; if ($6 == "via") { path=$7; gsub(/-0(,|$)/, "\\1", path); path="," path }
         getline info; print src ">" dst path ": " info }' | unmark
}

# decode DECODER WAV OUT: writes the frames, sets OTHER to the frames of
# other kinds than UI qav-modem reported ("-" for the other decoders) and
# adds the processor time (user + system seconds) to CPU[DECODER].
declare -A CPU
is_qav() { case $1 in clock-search|stream|all) return 0 ;; esac; return 1; }
# Whether this run has the decoder NAME.
has_decoder() {
  local d
  for d in "${DECODERS[@]}"; do [ "$d" = "$1" ] && return 0; done
  return 1
}
decode() {
  local decoder=$1 wav=$2 out=$3 t
  TIMEFORMAT='%U %S'
  OTHER=-
  case $decoder in
    clock-search|stream|all)
      t=$({ time "$QAV_MODEM" decode --demod "$decoder" "$wav" >"$out.raw" 2>"$out.err"; } 2>&1)
      OTHER=$(sed -n 's/.* other_frames=\([0-9]*\).*/\1/p' "$out.err")
      read -r -a REPAIRS <<<"$(sed -n 's/.* repairs=\([0-9]*\) (inversions \([0-9]*\), mended \([0-9]*\)).*/\1 \2 \3/p' "$out.err")"
      rm -f "$out.err"
      from_qav <"$out.raw" >"$out" ;;
    atest)
      t=$({ time atest -P E+ -F 1 "$wav" >"$out.raw" 2>&1; } 2>&1)
      from_atest <"$out.raw" >"$out" ;;
    multimon)
      # multimon-ng reads raw audio at 22050 Hz; converting is not its work.
      sox -G "$wav" -t raw -r 22050 -e signed-integer -b 16 -c 1 "$out.pcm" 2>/dev/null
      t=$({ time multimon-ng -q -a AFSK1200 -t raw "$out.pcm" >"$out.raw" 2>/dev/null; } 2>&1)
      rm -f "$out.pcm"
      from_multimon <"$out.raw" >"$out" ;;
  esac
  rm -f "$out.raw"
  CPU[$decoder]=$(awk -v a="${CPU[$decoder]:-0}" -v t="$t" 'BEGIN { split(t, p, " "); print a + p[1] + p[2] }')
}

declare -A CLASS_SENT CLASS_GOT CLASS_FALSE CLASS_OTHER
SHORT_SETS=()
# The repairs of the streaming demodulator, from its own run (or the run of
# both when it has none).
REPAIR_DECODER=
if has_decoder stream; then REPAIR_DECODER=stream; elif has_decoder all; then REPAIR_DECODER=all; fi
declare -A CLASS_REPAIRS
TOTAL_REPAIRS=(0 0 0)
TOTAL_SENT=0
declare -A TOTAL_GOT TOTAL_FALSE TOTAL_OTHER
classes=()
QAV_DECODERS=()
for d in "${DECODERS[@]}"; do is_qav "$d" && QAV_DECODERS+=("$d"); done

printf '%-14s %5s' set sent
for d in "${DECODERS[@]}"; do printf ' %12s' "$d"; done
printf '   false frames: %s' "${DECODERS[*]}"
if [ ${#QAV_DECODERS[@]} -gt 0 ]; then printf '   of them not UI: %s' "${QAV_DECODERS[*]}"; fi
printf '\n'
# the_others LABEL: the non-UI false frames of the qav decoders, as the
# last column group of a row.
the_others() {
  local key=$1 d others=()
  [ ${#QAV_DECODERS[@]} -gt 0 ] || return 0
  for d in "${QAV_DECODERS[@]}"; do
    case $key in
      set) others+=("${SET_OTHER[$d]}") ;;
      total) others+=("${TOTAL_OTHER[$d]:-0}") ;;
      *) others+=("${CLASS_OTHER[$key/$d]:-0}") ;;
    esac
  done
  printf '   %s' "${others[*]}"
}

while read -r name cls_words; do
  cls=${cls_words% *}
  sent=$(wc -l <"$WORK/sets/$name.txt")
  sort -u "$WORK/sets/$name.txt" >"$WORK/out/$name.sent"
  printf '%-14s %5d' "$name" "$sent"
  falses=()
  declare -A SET_OTHER=() SET_GOT=()
  for d in "${DECODERS[@]}"; do
    decode "$d" "$WORK/sets/$name.wav" "$WORK/out/$name.$d"
    sort -u "$WORK/out/$name.$d" >"$WORK/out/$name.$d.u"
    got=$(comm -12 "$WORK/out/$name.sent" "$WORK/out/$name.$d.u" | wc -l)
    bad=$(comm -13 "$WORK/out/$name.sent" "$WORK/out/$name.$d.u" | wc -l)
    if is_qav "$d"; then
      SET_OTHER[$d]=$OTHER
      bad=$(( bad + OTHER ))
      CLASS_OTHER[$cls/$d]=$(( ${CLASS_OTHER[$cls/$d]:-0} + OTHER ))
      TOTAL_OTHER[$d]=$(( ${TOTAL_OTHER[$d]:-0} + OTHER ))
    fi
    printf ' %12d' "$got"
    SET_GOT[$d]=$got
    if [ "$d" = "$REPAIR_DECODER" ]; then
      read -r -a sum <<<"${CLASS_REPAIRS[$cls]:-0 0 0}"
      for i in 0 1 2; do
        sum[i]=$(( sum[i] + REPAIRS[i] ))
        TOTAL_REPAIRS[i]=$(( TOTAL_REPAIRS[i] + REPAIRS[i] ))
      done
      CLASS_REPAIRS[$cls]="${sum[*]}"
    fi
    falses+=("$bad")
    CLASS_GOT[$cls/$d]=$(( ${CLASS_GOT[$cls/$d]:-0} + got ))
    CLASS_FALSE[$cls/$d]=$(( ${CLASS_FALSE[$cls/$d]:-0} + bad ))
    TOTAL_GOT[$d]=$(( ${TOTAL_GOT[$d]:-0} + got ))
    TOTAL_FALSE[$d]=$(( ${TOTAL_FALSE[$d]:-0} + bad ))
  done
  printf '   %s' "${falses[*]}"
  the_others set
  printf '\n'
  if [ -n "${SET_GOT[all]+x}" ] && [ -n "${SET_GOT[atest]+x}" ] && [ "${SET_GOT[all]}" -lt "${SET_GOT[atest]}" ]; then
    SHORT_SETS+=("$name")
  fi
  if [ -z "${CLASS_SENT[$cls]+x}" ]; then classes+=("$cls"); fi
  CLASS_SENT[$cls]=$(( ${CLASS_SENT[$cls]:-0} + sent ))
  TOTAL_SENT=$(( TOTAL_SENT + sent ))
done <"$WORK/sets/list"

echo
echo "By impairment class:"
printf '%-14s %5s' class sent
for d in "${DECODERS[@]}"; do printf ' %12s' "$d"; done
printf '   false frames'
if [ ${#QAV_DECODERS[@]} -gt 0 ]; then printf '   of them not UI'; fi
printf '\n'
for cls in "${classes[@]}"; do
  printf '%-14s %5d' "${cls:0:14}" "${CLASS_SENT[$cls]}"
  falses=()
  for d in "${DECODERS[@]}"; do
    printf ' %12d' "${CLASS_GOT[$cls/$d]}"
    falses+=("$(( ${CLASS_FALSE[$cls/$d]} + ${CLASS_OTHER[$cls/$d]:-0} ))")
  done
  printf '   %s' "${falses[*]}"
  the_others "$cls"
  printf '\n'
done
printf '%-14s %5d' total "$TOTAL_SENT"
falses=()
for d in "${DECODERS[@]}"; do
  printf ' %12d' "${TOTAL_GOT[$d]}"
  falses+=("$(( ${TOTAL_FALSE[$d]} + ${TOTAL_OTHER[$d]:-0} ))")
done
printf '   %s' "${falses[*]}"
the_others total
printf '\n'
printf '%-14s %5s' "CPU seconds" ""
for d in "${DECODERS[@]}"; do printf ' %12.2f' "${CPU[$d]}"; done
printf '\n'
if [ -n "$REPAIR_DECODER" ]; then
  echo
  echo "Repairs of failed candidates by the streaming demodulator (run \"$REPAIR_DECODER\"): copies tried, inversions checked against the FCS, copies mended:"
  printf '%-14s %12s %12s %12s\n' class tried inversions mended
  for cls in "${classes[@]}"; do
    read -r -a sum <<<"${CLASS_REPAIRS[$cls]:-0 0 0}"
    printf '%-14s %12d %12d %12d\n' "${cls:0:14}" "${sum[0]}" "${sum[1]}" "${sum[2]}"
  done
  printf '%-14s %12d %12d %12d\n' total "${TOTAL_REPAIRS[0]}" "${TOTAL_REPAIRS[1]}" "${TOTAL_REPAIRS[2]}"
fi

declare -A SETS_CPU
for d in "${DECODERS[@]}"; do SETS_CPU[$d]=${CPU[$d]}; done

# The station's receive (both demodulators) against atest, over the sets
# and the recordings: frames where signals are hard, every set, and
# processor time.
against_atest() {
  has_decoder all && has_decoder atest || return 0
  echo
  echo "Both demodulators against atest:"
  if [ -n "${CLASS_SENT[combined]+x}" ]; then
    awk -v a="${CLASS_GOT[combined/all]}" -v b="${CLASS_GOT[combined/atest]}" \
      'BEGIN { r = b > 0 ? sprintf("%.2f", a / b) : "-"; printf "  frames on the combined sets: %d against %d, %s times\n", a, b, r }'
  fi
  if [ ${#SHORT_SETS[@]} -eq 0 ]; then
    echo "  sets where they decode fewer frames than atest: none"
  else
    echo "  sets where they decode fewer frames than atest: ${SHORT_SETS[*]}"
  fi
  awk -v a="${SETS_CPU[all]}" -v b="${SETS_CPU[atest]}" -v ra="${CPU[all]:-0}" -v rb="${CPU[atest]:-0}" \
    'BEGIN { r = (b + rb) > 0 ? (a + ra) / (b + rb) : 0; printf "  processor seconds over the sets and recordings: %.2f against %.2f, %.2f times\n", a + ra, b + rb, r }'
}

if [ -z "$SHARED" ] || [ ! -d "$SHARED/realaudio" ]; then
  for d in "${DECODERS[@]}"; do CPU[$d]=0; done
  against_atest
  exit 0
fi

# The real recordings: distinct frames, with control bytes and anything
# else unprintable left out so that the decoders' ways of showing them do
# not matter.
printable() { sed -E 's/<0x[0-9A-Fa-f]{2}>//g' | LC_ALL=C tr -cd '\40-\176\n' | sort -u; }
echo
echo "Real recordings (distinct frames):"
printf '%-36s' recording
for d in "${DECODERS[@]}"; do printf ' %12s' "$d"; done
HAS_ATEST=
if has_decoder atest; then HAS_ATEST=1; fi
if [ -n "$HAS_ATEST" ]; then printf '   missing of atest'"'"'s'; fi
if [ ${#QAV_DECODERS[@]} -gt 0 ]; then printf '   not UI: %s' "${QAV_DECODERS[*]}"; fi
printf '\n'
declare -A REAL_TOTAL
for d in "${DECODERS[@]}"; do CPU[$d]=0; done
for wav in "$SHARED"/realaudio/*.wav; do
  name=$(basename "$wav" .wav)
  printf '%-36s' "${name:0:36}"
  declare -A SET_OTHER=()
  for d in "${DECODERS[@]}"; do
    decode "$d" "$wav" "$WORK/out/real.$name.$d"
    printable <"$WORK/out/real.$name.$d" >"$WORK/out/real.$name.$d.u"
    if is_qav "$d"; then SET_OTHER[$d]=$OTHER; fi
  done
  missing=()
  for d in "${DECODERS[@]}"; do
    n=$(wc -l <"$WORK/out/real.$name.$d.u")
    printf ' %12d' "$n"
    REAL_TOTAL[$d]=$(( ${REAL_TOTAL[$d]:-0} + n ))
    [ -n "$HAS_ATEST" ] || continue
    m=$(comm -23 "$WORK/out/real.$name.atest.u" "$WORK/out/real.$name.$d.u" | wc -l)
    missing+=("$m")
  done
  if [ -n "$HAS_ATEST" ]; then printf '   %s' "${missing[*]}"; fi
  the_others set
  printf '\n'
done
printf '%-36s' total
for d in "${DECODERS[@]}"; do printf ' %12d' "${REAL_TOTAL[$d]}"; done
printf '\n%-36s' "CPU seconds"
for d in "${DECODERS[@]}"; do printf ' %12.2f' "${CPU[$d]}"; done
printf '\n'

against_atest
