#!/usr/bin/env bash
# `make run` ended from outside, each way an operator's session can end it:
# SIGTERM to make (a process manager), SIGHUP to its process group (the
# terminal closed), SIGINT to the group (Ctrl-C), SIGHUP to the environment
# script itself, and make killed outright. Each time, once the station is
# up, every process the scripts started is recorded by PID (the station and
# the rest of its Wine prefix, the Wine server, Xvfb, PulseAudio, socat and
# the scripts themselves), and after the signal all of them must be gone
# within 30 s.
#
#   run_ends_on_signals.sh SOURCE_DIR STATION.exe WORK
#
# WORK keeps its Wine prefix from one run to the next: a new one takes half
# a minute to make. The test's own make has the recipe of the project's
# `make run`, without building first.
set -euo pipefail
SOURCE=$1
STATION_BUILT=$2
WORK=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

build="$WORK/build"
mkdir -p "$build/bin"
rm -rf "$build/station-home"
cp "$STATION_BUILT" "$build/bin/QAV_v1.0_BETA.exe"
printf 'run:\n\t@%s/scripts/run.sh %s\n' "$SOURCE" "$build" >"$WORK/Makefile"

# A process's state and start time (in clock ticks since boot), which
# together with its PID name it even after the PID is used again.
state_and_start() {
  awk '{ sub(/.*\) /, ""); print $1, $20 }' "/proc/$1/stat" 2>/dev/null
}

# PID $1 is alive and not a zombie waiting to be reaped; with $2, it is
# still the process that started at that time.
alive() {
  local state start
  read -r state start < <(state_and_start "$1") || return 1
  [ "$state" != Z ] && { [ -z "${2:-}" ] || [ "$start" = "$2" ]; }
}

# What the scripts started below make: make's descendants, and the daemons
# (PulseAudio, the Wine server) that left its tree but carry the prefix in
# their environment. One line each: PID, start time and command line.
started_below() {
  local pid
  {
    ps -e -o pid=,ppid= | awk -v root="$1" '
      { parent[$1] = $2 }
      END {
        tree[root] = 1
        do {
          grew = 0
          for (p in parent) if (!(p in tree) && (parent[p] in tree)) { tree[p] = 1; print p; grew = 1 }
        } while (grew)
      }'
    for pid in /proc/[0-9]*; do
      if { tr '\0' '\n' <"$pid/environ" | grep -qxF "WINEPREFIX=$build/wineprefix"; } 2>/dev/null; then
        echo "${pid#/proc/}"
      fi
    done
  } | sort -un | while read -r pid; do
    if alive "$pid"; then
      echo "$pid $(state_and_start "$pid" | cut -d' ' -f2) $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    fi
  done
}

# Whatever a failed case leaves behind is ended by its recorded PIDs, so
# that one failure does not leave a station running.
mk=
recorded=
leftovers() {
  local pid start
  [ -n "$recorded" ] && [ -f "$recorded" ] || return 0
  while read -r pid start _; do
    if alive "$pid" "$start"; then echo "$pid"; fi
  done <"$recorded"
}
clean_up() {
  if [ -n "$mk" ]; then kill "$mk" 2>/dev/null || true; fi
  # shellcheck disable=SC2046
  kill $(leftovers) 2>/dev/null || true
  sleep 2
  # A Wine process whose server is already gone may not end on SIGTERM.
  # shellcheck disable=SC2046
  kill -KILL $(leftovers) 2>/dev/null || true
}
trap clean_up EXIT

# One way out: $1 names it (and its files in WORK), $2 is the signal, $3
# whom it goes to: make, group (make's process group) or script (the
# environment script, make's child, which run.sh became).
ends_on() {
  local what=$1 signal=$2 target=$3 out survivors
  out="$WORK/$what.out"
  recorded="$WORK/$what.pids"
  rm -f "$recorded"
  # Job control gives make a process group of its own and leaves SIGINT
  # as a terminal would, not ignored as for a background command.
  set -m
  env -u DISPLAY -u XDG_RUNTIME_DIR -u PULSE_SERVER -u WINEPREFIX make -f "$WORK/Makefile" run >"$out" 2>&1 &
  mk=$!
  set +m
  for _ in $(seq 180); do
    grep -q "Press Ctrl-C to stop the station" "$out" && break
    alive "$mk" || { cat "$out"; fail "$what: make run ended by itself"; }
    sleep 1
  done
  grep -q "Press Ctrl-C to stop the station" "$out" || { cat "$out"; fail "$what: the station did not come up"; }
  started_below "$mk" >"$recorded"
  for part in Xvfb pulseaudio socat wineserver QAV_v1.0_BETA.exe testenv.sh; do
    grep -q "$part" "$recorded" || { cat "$recorded"; fail "$what: no $part among the processes started"; }
  done

  case $target in
    make) kill "-$signal" "$mk" ;;
    group) kill "-$signal" -- "-$mk" ;;
    script) kill "-$signal" "$(ps -o pid= --ppid "$mk" | awk '{ print $1; exit }')" ;;
  esac

  for _ in $(seq 300); do
    survivors=$(leftovers)
    [ -z "$survivors" ] && break
    sleep 0.1
  done
  wait "$mk" 2>/dev/null || true
  mk=
  if [ -n "$survivors" ]; then
    grep -wF "$survivors" "$recorded" >&2 || true
    fail "$what: still running 30 s later (above)"
  fi
  echo "ok: $what ends all $(wc -l <"$recorded") processes the scripts started"
}

ends_on term-to-make TERM make
ends_on hup-to-group HUP group
ends_on int-to-group INT group
ends_on hup-to-script HUP script
ends_on make-killed KILL make
