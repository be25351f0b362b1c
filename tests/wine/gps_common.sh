# Shared by the end-to-end scripts with a GPS: a simulated receiver at the
# far end of COM5's cable. Sourced after station_common.sh.
[ -n "${QAV_TEST_SERIAL_PEER:-}" ] || fail "no serial port pair: run inside scripts/testenv.sh"
simulator=

# Starts the receiver at 48.1173 N, 11.516667 E, moving at $1 knots on
# course $2.
start_gps() {
  bash "$(dirname "${BASH_SOURCE[0]}")/nmea_simulator.sh" "$QAV_TEST_SERIAL_PEER" 4807.038 N 01131.000 E "$1" "$2" &
  simulator=$!
}
