#pragma once
// SEND and due beacons: an operator transmission on a thread of its own,
// and the end of the program waiting for the transmitter.

namespace qav {

// Window thread: does nothing when the transmitter is taken; otherwise
// takes it, refreshes SEND and starts the transmission. automatic (a
// beacon) shows no message boxes. Returns at once.
void startTransmit(bool automatic);

// Window thread, as the program closes: waits, answering the window's
// messages, up to 5 s for a transmission, digipeat or PTT test to let go
// of the transmitter, then releases it itself if one still holds it.
void waitForTransmitter();

}  // namespace qav
