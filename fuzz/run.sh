#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a bounded time, from its
# seed corpus in fuzz/seeds/, and says per target how long it ran, how many
# inputs it tried and what it found. What the runs add to the corpus, and
# the input of every finding, go to scratch folders under the build, never
# into the repository.
#
# usage: fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET [PARALLEL [TARGET...]]
set -uo pipefail

build=$1
seconds=$2
parallel=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
here=$(cd "$(dirname "$0")" && pwd)
work=$build/fuzz-work

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/bin/fuzz_*; do targets+=("${bin##*/fuzz_}"); done
fi

# The longest input each target is given: a second of audio for the
# demodulator, a small archive or recording, a session's worth of bytes.
max_len() {
  case $1 in
    demod_audio) echo 96001 ;;
    zip|wav) echo 65536 ;;
    demod_frame) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

run_one() {
  local t=$1 corpus=$work/corpus/$t findings=$work/findings/$t log=$work/logs/$t.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  local start=$SECONDS
  "$build/bin/fuzz_$t" "$corpus" "$here/seeds/$t" -max_total_time="$seconds" -max_len="$(max_len "$t")" \
    -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1
  local rc=$?
  local execs found
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    found="nothing"
  else
    local what artifact
    what=$(grep -m1 -E '^FINDING: |ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log" | cut -c1-160)
    artifact=$(sed -n 's/.*Test unit written to //p' "$log" | tail -1)
    found="${what:-exit status $rc}; input ${artifact:-not written}; log $log"
  fi
  printf '%-13s %6d s %12s executions  found: %s\n' "$t" $((SECONDS - start)) "${execs:-?}" "$found"
  sed -n 's/^stats: /              /p' "$log" | tail -1
  [ $rc -eq 0 ]
}

status=0
running=0
declare -a pids=()
for t in "${targets[@]}"; do
  [ -x "$build/bin/fuzz_$t" ] || { echo "no fuzz target $t in $build/bin"; status=1; continue; }
  run_one "$t" &
  pids+=($!)
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
