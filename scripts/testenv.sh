#!/usr/bin/env bash
# Brings the Windows test environment up around one command and takes it
# down again, whatever the command's outcome:
#
#   scripts/testenv.sh run BUILD_DIR COMMAND...
#
# - a Wine prefix of the project's own in BUILD_DIR/wineprefix;
# - a virtual sound card: a private PulseAudio server with a null sink
#   "vcable" as default sink and its monitor as default source, so what is
#   played comes back on capture (paplay --device=vcable injects audio,
#   parecord --device=vcable.monitor records it);
# - a virtual display (Xvfb) in DISPLAY;
# - a virtual serial port pair: COM5 in Wine is one end, the other end's
#   path is in QAV_TEST_SERIAL_PEER.
#
# Every helper process started here is recorded by PID and ended by PID; the
# Wine server of this prefix only is ended with wineserver -k. That happens
# on every way out: the command's end, SIGINT, SIGTERM or SIGHUP to this
# script, and the end of the process that started it (make does not pass a
# SIGHUP on to its children, and a make that is killed passes on nothing).
# The command and whatever it started are ended first.
set -euo pipefail

usage() { echo "usage: $0 run BUILD_DIR COMMAND..." >&2; exit 2; }
[ $# -ge 3 ] && [ "$1" = run ] || usage
mkdir -p "$2"
build=$(cd "$2" && pwd)
shift 2

# One environment per build folder at a time: two would share the Wine
# prefix, whose server the end of either ends (and with it the other's
# programs), and the state folder, which each empties as it starts. The
# lock is a folder holding its owner's PID, so that no process this script
# starts inherits it and one left by a killed script is taken over.
lock="$build/testenv.lock"
waiting=
until mkdir "$lock" 2>/dev/null; do
  holder=$(cat "$lock/pid" 2>/dev/null || true)
  if [ -n "$holder" ] && ! kill -0 "$holder" 2>/dev/null; then
    rm -rf "$lock"
    continue
  fi
  [ -n "$waiting" ] || echo "testenv: another test environment is using $build (PID ${holder:-?}); waiting for it" >&2
  waiting=1
  sleep 2
done
echo $$ >"$lock/pid"

state="$build/testenv"
rm -rf "$state"
mkdir -p "$state"
pids=()
command_pid=
watch_pid=

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# A process and all its descendants, read from one listing so that none is
# missed while the tree is being walked.
process_tree() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      tree[root] = 1
      print root
      do {
        grew = 0
        for (p in parent) if (!(p in tree) && (parent[p] in tree)) { tree[p] = 1; print p; grew = 1 }
      } while (grew)
    }'
}

end_tree() {
  local tree
  tree=$(process_tree "$1")
  # shellcheck disable=SC2086
  kill $tree 2>/dev/null
}

down() {
  # A second signal must not cut the cleaning up short.
  trap '' INT TERM HUP
  set +e
  [ -n "$watch_pid" ] && end_tree "$watch_pid"
  [ -n "$command_pid" ] && end_tree "$command_pid"
  WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null
  if [ -f "$state/xdg/pulse/pid" ]; then pids+=("$(cat "$state/xdg/pulse/pid")"); fi
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$lock"
}
trap down EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The process that started this script: once it is gone this script has a
# new parent, and nobody is left to end the environment but itself.
parent=$PPID
(
  while :; do
    stat=$(</proc/$$/stat)
    stat=${stat##*) }
    read -r _ ppid _ <<<"$stat"
    [ "$ppid" = "$parent" ] || break
    sleep 1
  done
  kill -TERM $$
) &
watch_pid=$!

# Virtual display: the first free display number from 99 up.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"

# Virtual sound card.
export XDG_RUNTIME_DIR="$state/xdg"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# norewinds: when a stream starts, a null sink rewinds what it had already
# rendered ahead, but its monitor cannot take back what it passed on, so the
# start of the new audio never reaches capture.
pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
  --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=vcable norewinds=1" --load=module-always-sink \
  >"$state/pulseaudio.log" 2>&1
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink vcable
pactl set-default-source vcable.monitor

# Wine prefix, initialised once per build folder.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "initialising Wine prefix $WINEPREFIX"
  wineboot -i >"$state/wineboot.log" 2>&1
  # Xvfb has no window manager; a managed window makes Wine wait for one
  # (about 2 s per window).
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$state/wineboot.log" 2>&1
  wineserver -w
fi
# Wine draws the title bars' buttons with the Marlett symbol font. This Wine
# does not load the fonts-wine package's copy by itself, and without it the
# buttons show as the letters "0 1 r"; in the prefix's Fonts folder it is
# found like any installed font.
marlett=/usr/share/wine/fonts/marlett.ttf
fonts="$WINEPREFIX/drive_c/windows/Fonts"
[ -f "$fonts/marlett.ttf" ] || { mkdir -p "$fonts" && cp "$marlett" "$fonts/"; }

# Virtual serial port pair.
socat pty,raw,echo=0,link="$state/ser0" pty,raw,echo=0,link="$state/ser1" 2>"$state/socat.log" &
pids+=($!)
for _ in $(seq 50); do [ -e "$state/ser1" ] && break; sleep 0.1; done
ln -sf "$state/ser0" "$WINEPREFIX/dosdevices/com5"
export QAV_TEST_SERIAL_PEER="$state/ser1"

for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

# In the background, so that a signal is acted on at once rather than when
# the command ends; its standard input stays this script's.
"$@" <&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
exit "$status"
