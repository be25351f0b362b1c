#pragma once
// Receive-side news for the main window. Threads that are not the window
// thread append RXUpdate records to one queue and wake the window, which
// takes the whole queue and shows it.

#include <string>
#include <vector>

namespace qav {

struct RXUpdate {
    bool Carrier = false;             // level carrier present; shown on every update
    std::string CRC;                  // "OK", "FAIL" or "--"; empty leaves the label as it is
    std::vector<std::string> Lines;   // monitor lines of newly received frames
    std::vector<std::string> Monitor; // other packet monitor texts (digipeater events)
    std::string Status;               // "RX RUNNING", "RX STOPPED", "RX PAUSED FOR TX", "RX ERROR" or empty

    bool operator==(const RXUpdate& o) const {
        return Carrier == o.Carrier && CRC == o.CRC && Lines == o.Lines && Monitor == o.Monitor &&
               Status == o.Status;
    }
};

// Appends one update and wakes the window once it exists. Any thread.
void postRX(RXUpdate update);

// Everything queued so far, in posting order; the queue is left empty.
std::vector<RXUpdate> takeRXUpdates();

// Called after every append from then on; the main window sets it once it
// exists (it posts WM_APP_RX_UPDATE to itself). Until then updates only
// accumulate, and the first wake-up delivers them all.
using RXWakeUp = void (*)();
void setRXWakeUp(RXWakeUp wake);

}  // namespace qav
