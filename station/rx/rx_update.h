#pragma once
// Receive-side news for the main window. Threads that are not the window
// thread append RXUpdate records to one queue and wake the window, which
// takes the whole queue and shows it.

#include <mutex>
#include <string>
#include <vector>

namespace qav {

struct RXUpdate {
    bool Carrier = false;             // level carrier present; shown on every update
    std::string CRC;                  // "OK", "FAIL" or "--"; empty leaves the label as it is
    std::vector<std::string> Lines;   // monitor lines of newly received frames
    std::vector<std::string> Monitor; // other packet monitor texts (digipeater events)
    std::string Status;               // "RX RUNNING", "RX STOPPED", "RX PAUSED FOR TX", "RX ERROR" or empty
    std::vector<std::string> Texts;   // the operator's transmissions' texts, appended as they stand

    bool operator==(const RXUpdate& o) const {
        return Carrier == o.Carrier && CRC == o.CRC && Lines == o.Lines && Monitor == o.Monitor &&
               Texts == o.Texts && Status == o.Status;
    }
};

class RXUpdateQueue {
public:
    // Appends one update. Any thread.
    void post(RXUpdate update);
    // Everything queued so far, in posting order; the queue is left empty.
    std::vector<RXUpdate> take();

private:
    std::mutex mu_;  // guards updates_
    std::vector<RXUpdate> updates_;
};

}  // namespace qav
