#pragma once
// The transmitter's shared state: the transmit-in-progress flag that lets
// one user of the radio key it at a time, and the one-line status text the
// main window shows in its PTT label.

#include <string>

namespace qav {

// Operator transmissions, digipeats and the PTT test all take the flag
// before they touch the receive pause, the serial lines or rigctld, which
// they share.
bool txIsBusy();

enum class TransmitterClaim {
    Taken,    // the flag is now set for the caller
    Busy,     // another transmission holds it
    Closing,  // the station is closing: nothing new may start
};
// Sets the flag and answers Taken; changes nothing otherwise.
TransmitterClaim takeTransmitter();
void releaseTransmitter();

// From the moment the operator closes the station (the close box or Exit)
// no transmission of any kind starts: the transmissions under way are all
// it waits for before it ends. A new main window opens the station again.
void setStationClosing(bool closing);
bool stationClosing();

// Replaces the status text and wakes the window with 0. Any thread.
void setTXStatus(const std::string& text);
// A copy of the status text; empty until the first setTXStatus.
std::string txStatus();

// How the window is woken: refreshMode is 0 after a new status text and 1
// after the flag changed. Installed once the main window exists; until then
// the text is only stored.
using TXStatusWake = void (*)(int refreshMode);
void setTXStatusWake(TXStatusWake wake);
// Wakes the window, if it exists, without changing the text.
void postTXStatus(int refreshMode);

}  // namespace qav
