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
# Wine server of this prefix only is ended with wineserver -k.
set -euo pipefail

usage() { echo "usage: $0 run BUILD_DIR COMMAND..." >&2; exit 2; }
[ $# -ge 3 ] && [ "$1" = run ] || usage
mkdir -p "$2"
build=$(cd "$2" && pwd)
shift 2

state="$build/testenv"
rm -rf "$state"
mkdir -p "$state"
pids=()

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

down() {
  set +e
  WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null
  if [ -f "$state/xdg/pulse/pid" ]; then pids+=("$(cat "$state/xdg/pulse/pid")"); fi
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
}
trap down EXIT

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

# Virtual serial port pair.
socat pty,raw,echo=0,link="$state/ser0" pty,raw,echo=0,link="$state/ser1" 2>"$state/socat.log" &
pids+=($!)
for _ in $(seq 50); do [ -e "$state/ser1" ] && break; sleep 0.1; done
ln -sf "$state/ser0" "$WINEPREFIX/dosdevices/com5"
export QAV_TEST_SERIAL_PEER="$state/ser1"

for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

"$@"
