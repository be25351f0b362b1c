#pragma once
// SEND and due beacons: an operator transmission on a thread of its own.

namespace qav {

class Station;

// Window thread: does nothing when the transmitter is taken or the station
// is closing; otherwise takes it, refreshes SEND and starts the
// transmission. automatic (a beacon) shows no message boxes. Returns at
// once.
void startTransmit(Station& station, bool automatic);

}  // namespace qav
