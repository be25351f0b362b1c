#!/usr/bin/env bash
# What `make run` does until the station window can run: makes the burst the
# station would transmit for a sample packet, then decodes it again through
# the station's receive path.
set -euo pipefail
build=${1:-build/native}
out="$build/run"
mkdir -p "$out"
wav="$out/sample-packet.wav"
"$build/bin/qav-modem" encode --src N0CALL-7 --dest APRS --path WIDE1-1,WIDE2-1 \
  --info '!4903.50N/07201.75W>QAV v1.0 BETA' --out "$wav"
echo "decoding $wav:"
"$build/bin/qav-modem" decode "$wav"
