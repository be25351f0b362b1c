#pragma once
// Receive-side news for the main window. Threads that are not the window
// thread append RXUpdate records to one queue and wake the window, which
// takes the whole queue and shows it.

#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace qav {

struct RXUpdate {
    bool Carrier = false;             // level carrier present; shown on every update
    std::string CRC;                  // "OK", "FAIL" or "--"; empty leaves the label as it is
    std::vector<std::string> Lines;   // monitor lines of newly received frames
    std::vector<std::string> Monitor; // other packet monitor texts (digipeater events, client interfaces)
    std::string Status;               // "RX RUNNING", "RX STOPPED", "RX PAUSED FOR TX", "RX ERROR" or empty
    std::vector<std::string> Texts;   // the operator's transmissions' texts, appended as they stand

    bool operator==(const RXUpdate& o) const {
        return Carrier == o.Carrier && CRC == o.CRC && Lines == o.Lines && Monitor == o.Monitor &&
               Texts == o.Texts && Status == o.Status;
    }
};

// Monitor texts (lines, monitor texts and texts together) that may wait for
// the window: about as many lines as the monitor keeps, so a window that
// falls behind loses only what it would have scrolled away.
constexpr size_t kRXWaitingTexts = 2048;

// What the window takes at once.
struct RXBatch {
    // Shown in this order, they leave the labels and the monitor as the
    // updates posted since the last take would, less the texts dropped.
    std::vector<RXUpdate> Updates;
    // Monitor texts dropped for want of room since the last take.
    size_t Dropped = 0;
};

class RXUpdateQueue {
public:
    // Appends one update. Once kRXWaitingTexts texts wait, the oldest
    // waiting monitor text (neither a received frame's line nor the
    // station's own transmission's text) is dropped to make room, and only
    // when none waits the oldest of the others: a flood of chatter never
    // costs a decoded packet. Labels are never dropped: an update's status,
    // carrier and CRC are folded into a neighbour's when its texts go.
    // True when nothing was waiting before: the window needs waking only
    // then, since it takes everything that waits. Any thread.
    bool post(RXUpdate update);
    // Everything waiting, in posting order, and what was dropped; the queue
    // is left empty.
    RXBatch take();

private:
    using Waiting = std::list<RXUpdate>;
    void dropOldest();
    void noteTexts(Waiting::iterator update, const RXUpdate& texts);

    std::mutex mu_;  // guards the waiting updates, the oldest of each kind and the counts
    Waiting updates_;
    // The updates holding Monitor texts, and those holding the others,
    // oldest first, so that the oldest of either is found at once.
    std::deque<Waiting::iterator> chatter_, kept_;
    size_t texts_ = 0;  // texts in updates_
    size_t dropped_ = 0;
};

}  // namespace qav
