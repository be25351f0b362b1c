#pragma once
// SEND and due beacons: the frame composed on the window thread from the
// window's fields, then handed to the station's transmitter.

namespace qav {

class Station;

// Window thread: does nothing while SEND, a beacon or the PTT test waits
// for the transmitter or has it, or the station is closing; otherwise
// composes the frame and asks the station to send it. automatic (a beacon)
// shows no message boxes. Returns at once.
void startTransmit(Station& station, bool automatic);

}  // namespace qav
