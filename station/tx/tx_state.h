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
// Sets the flag and answers true; answers false, changing nothing, when
// it is already set.
bool takeTransmitter();
void releaseTransmitter();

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
