#!/usr/bin/env bash
# What `make run` does: starts the station program QAV_v1.0_BETA.exe under
# Wine. With a display and a sound server of your own (DISPLAY set and
# `pactl info` answering) it opens there and uses your sound card. Without
# them it runs on a virtual display with the virtual sound card of
# scripts/testenv.sh, takes a screenshot once it is up, and prints how to
# take more and how to play packets into it.
#
#   scripts/run.sh [BUILD_DIR]        (default build/win)
#
# The station keeps its configuration, log and last receive capture beside
# itself, in BUILD_DIR/station-home, from one run to the next.
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  # Inside the virtual environment: $2 the station's folder.
  home=$2
  log="$home/QAV_v1.0_BETA.log"
  start=0
  [ -f "$log" ] && start=$(wc -c <"$log")
  wine "$home/QAV_v1.0_BETA.exe" >"$home/wine.out" 2>&1 &
  station=$!
  for _ in $(seq 600); do
    tail -c +"$((start + 1))" "$log" 2>/dev/null | grep -q "Delayed startup complete" && break
    kill -0 $station 2>/dev/null || break
    sleep 0.1
  done
  shot="$home/screenshot.png"
  import -window root "$shot" && echo "screenshot of the station: $shot"
  cat <<INFO

The station runs on the virtual display $DISPLAY with a virtual sound card.
  take a screenshot:   DISPLAY=$DISPLAY import -window root shot.png
  play packets to it:  XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR paplay --device=vcable packets.wav
                       (48 kHz, 16-bit; gen_packets -r 48000 -o packets.wav makes some)
Receive starts from Setup > Radio / Audio Setup > START RX; with no mouse on a
virtual display, the window can be steered with build/win/bin/station_driver.exe
(WINEPREFIX=$WINEPREFIX wine station_driver.exe command 2101, see its source).
Press Ctrl-C to stop the station.
INFO
  wait $station
  exit 0
fi

build=${1:-build/win}
exe="$build/bin/QAV_v1.0_BETA.exe"
[ -f "$exe" ] || { echo "$exe is missing: build it with make win" >&2; exit 1; }
build=$(cd "$build" && pwd)
home="$build/station-home"
mkdir -p "$home"
cp "$build/bin/QAV_v1.0_BETA.exe" "$home/"

if [ -n "${DISPLAY:-}" ] && pactl info >/dev/null 2>&1; then
  export WINEPREFIX="$build/wineprefix"
  export WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "initialising Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  echo "starting the station on display $DISPLAY (its files are in $home)"
  exec wine "$home/QAV_v1.0_BETA.exe"
fi

echo "no display or sound server of your own: using a virtual display and sound card"
exec "$(dirname "$0")/testenv.sh" run "$build" "$0" --inside "$home"
