# Shared by the end-to-end scripts of the station program: failing loudly
# (a command that ends the script names itself) and never leaving a station
# running behind a failure, where the next script's driver would find its
# window instead of its own; the environment of scripts/testenv.sh, the driver, the windows' titles and
# a fresh folder holding a copy of the station (so its configuration, log
# and capture file land there). Sourced with STATION_BUILT, DRIVER and WORK
# set.
MAIN_TITLE="QAV v1.0 BETA U2 Public Clean By Q0ZZZ - 1200 Baud Packet / APRS / Digipeater"
RADIO_TITLE="QAV - Radio / Audio Setup"

# A TCP port of this computer that was free a moment ago, for a server of
# the station.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# The station's configuration: the settings every script starts from (a
# packet station keyed by VOX, sending direct), then the script's own lines.
write_settings() {
  printf '%s\r\n' "# QAV settings" "mode=PACKET" "my_call=N0TST" "dest=APQAV" "path=DIRECT" "keying=VOX" "$@" >"$cfg"
}

# Until the station's log holds a line with $1 (fixed text), for at most
# $2 seconds.
until_logged() {
  local end=$((SECONDS + $2))
  until grep -qF -- "$1" "$log" 2>/dev/null; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# The stations this script started, by PID: start_station runs one and
# leaves its PID in $station.
stations=()
start_station() {
  wine "$WORK/station/QAV_v1.0_BETA.exe" >"$WORK/station.out" 2>&1 &
  station=$!
  stations+=("$station")
}
end_stations() {
  local pid
  for pid in "${stations[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
# Ends the helper whose PID the variable named $1 holds, and forgets it.
end_helper() {
  local pid=${!1}
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  printf -v "$1" '%s' ''
}
fail() {
  echo "FAIL: $*" >&2
  end_stations
  exit 1
}
# A command that fails outside any test of it ends the script (set -e):
# say which, and end the stations. Only the script's own shell does that;
# a helper running in the background keeps to its own failure.
set -E
on_error() {
  [ "$BASHPID" = "$$" ] || return 0
  echo "FAIL: line $2: \"$3\" exited $1" >&2
  end_stations
}
trap 'on_error $? $LINENO "$BASH_COMMAND"' ERR
[ -n "${XDG_RUNTIME_DIR:-}" ] && pactl info >/dev/null 2>&1 || fail "no sound server: run inside scripts/testenv.sh"
[ -n "${DISPLAY:-}" ] || fail "no display: run inside scripts/testenv.sh"

rm -rf "$WORK"
mkdir -p "$WORK/station"
cp "$STATION_BUILT" "$WORK/station/QAV_v1.0_BETA.exe"
cfg="$WORK/station/QAV_v1.0_BETA.cfg"
log="$WORK/station/QAV_v1.0_BETA.log"

drive() { wine "$DRIVER" "$@"; }
# Once the station's window is up, receive started as the operator starts
# it (Setup > Radio / Audio Setup, START RX) and the dialog closed again.
start_receive() {
  drive wait-text 60 "RX idle - open Setup > Radio / Audio Setup and press START RX" || fail "the station did not start"
  drive command 2101
  drive dialog-command "$RADIO_TITLE" 3004
  drive wait-text 30 "RX RUNNING - live Bell-202 capture active" || { drive monitor; fail "receive did not start"; }
  drive close "$RADIO_TITLE"
}
source "$(dirname "${BASH_SOURCE[0]}")/../atest_lines.sh"

# Whether the recording $1 holds sound at all (its loudest sample over a
# tenth of full scale): a recorder that heard nothing proves nothing.
recording_holds_sound() {
  local peak
  peak=$(sox "$1" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
  [ -n "$peak" ] && awk -v p="$peak" 'BEGIN { exit !(p > 0.1) }'
}
# Whether atest decodes the monitor line $2 from the recording $1. grep
# reads to the end: quitting at the first match could end sed with
# SIGPIPE, which pipefail takes for a failure.
recording_decodes() {
  atest_lines "$1" | sed 's/<0x0[aA]>$//' | grep -xF -- "$2" >/dev/null
}

# Runs the function named $1 up to three times, until a run ends without
# calling run_again. A run is an ordinary call: set -e and the ERR trap
# hold inside it as anywhere, so a command that fails, or a check that
# fails, ends the script there. A run calls run_again with its evidence,
# and returns, only when it showed nothing about the station: the virtual
# cable spoiled what it needed (the station's log shows a burst sent whole
# that the recording does not decode, or the recording, which decodes the
# rest of the run, does not decode the played burst either), or a moment
# the run needed did not come (the station's log says when it came). Then
# says ok: $2, or fails with $3.
three_runs() {
  local try
  for try in 1 2 3; do
    again_because=
    "$1"
    if [ -z "$again_because" ]; then
      echo "ok: $2"
      return 0
    fi
    echo "run $try: $again_because; again"
  done
  fail "$3"
}
run_again() { again_because=$1; }
