#!/usr/bin/env bash
# With no sound server reachable Wine has no wave devices: both lists hold
# only the default entry, and starting receive fails with the open error.
source "$(dirname "$0")/common.sh"

mkdir -m 700 "$WORK/xdg"
export XDG_RUNTIME_DIR="$WORK/xdg"
export PULSE_SERVER="unix:$WORK/xdg/no-server"

# Wine falls back to ALSA, which has no card either and says so on stderr.
wine "$PROBE" devices >"$WORK/devices.txt" 2>"$WORK/devices.err" || { cat "$WORK/devices.err"; fail "devices"; }
cat "$WORK/devices.txt"
printf 'out 4294967295 Windows Default / WAVE_MAPPER\nin 4294967295 Windows Default / WAVE_MAPPER\n' >"$WORK/expected.txt"
diff "$WORK/expected.txt" <(tr -d '\r' <"$WORK/devices.txt") || fail "devices listed without a sound server"

# Without a sound server Wine's own audio back end has been seen to die of a
# segmentation fault on its Linux side as the probe ends, after the open
# failure was reported, once in many runs. Such a run is made again, at most
# three times, only when the probe had reported the failure before the
# signal; the probe's behaviour is judged on the last run.
reported_failure() {
  # grep reads to the end: quitting at the first match could end tr with
  # SIGPIPE, which pipefail takes for a failure.
  tr -d '\r' <"$WORK/receive.err" | grep -E '^audio input open failed \(MMRESULT [0-9]+\)$' >/dev/null
}
for attempt in 1 2 3; do
  rm -f "$WORK/QAV_v1.0_BETA.log"
  rc=0
  wine "$PROBE" receive --stop-file "$(winepath -w "$WORK/stop")" >"$WORK/receive.txt" 2>"$WORK/receive.err" || rc=$?
  [ $rc -lt 128 ] && break
  reported_failure || { cat "$WORK/receive.err"; fail "the probe was killed by signal $((rc - 128)) before it reported the open failure"; }
  echo "note: run $attempt of the probe was killed by signal $((rc - 128)) after reporting the failure; running it again"
done
cat "$WORK/receive.txt"
grep -v '^ALSA lib ' "$WORK/receive.err" || true
[ $rc -eq 1 ] || fail "receive exited $rc"
reported_failure || fail "no open failure message"
if grep -q started "$WORK/receive.txt"; then fail "receive claims to have started"; fi
grep -qE 'RX waveInOpen FAILED device=Windows Default / WAVE_MAPPER id=4294967295 MMRESULT=[0-9]+' \
  "$WORK/QAV_v1.0_BETA.log" || fail "no open failure log line"
echo "ok: no devices and an open failure without a sound server"
