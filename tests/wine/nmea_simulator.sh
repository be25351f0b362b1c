#!/usr/bin/env bash
# A GPS receiver at the far end of a serial cable: an RMC and a GGA sentence
# once a second, at a fixed position, speed and course, until it is ended.
#
#   nmea_simulator.sh PEER LAT N|S LON E|W KNOTS COURSE
#
# LAT and LON are in the sentences' own form (4807.038, 01131.000).
set -euo pipefail
[ $# -eq 7 ] || { echo "usage: $0 PEER LAT N|S LON E|W KNOTS COURSE" >&2; exit 2; }
peer=$1 lat=$2 ns=$3 lon=$4 ew=$5 knots=$6 course=$7

# "$" BODY "*" checksum CR LF; the checksum is the exclusive-or of BODY.
sentence() {
  local body=$1 sum=0 i c
  for ((i = 0; i < ${#body}; i++)); do
    printf -v c '%d' "'${body:i:1}"
    sum=$((sum ^ c))
  done
  printf '$%s*%02X\r\n' "$body" "$sum"
}

exec 3>"$peer"
while :; do
  now=$(date -u +%H%M%S)
  day=$(date -u +%d%m%y)
  {
    sentence "GPRMC,$now,A,$lat,$ns,$lon,$ew,$knots,$course,$day,,"
    sentence "GPGGA,$now,$lat,$ns,$lon,$ew,1,08,0.9,545.4,M,46.9,M,,"
  } >&3
  sleep 1
done
