#include "station/tx/tx_state.h"

#include <atomic>
#include <mutex>

namespace qav {

namespace {

struct TXState {
    std::mutex txMu;  // the transmit mutex: guards txBusy and closing
    bool txBusy = false;
    bool closing = false;
    std::mutex statusMu;  // guards statusText alone
    std::string statusText;
};

// Never destroyed: worker threads still running while the process exits
// may set the status.
TXState& state() {
    static TXState* const s = new TXState();
    return *s;
}

std::atomic<TXStatusWake> wakeUp{nullptr};

}  // namespace

bool txIsBusy() {
    TXState& s = state();
    std::lock_guard<std::mutex> lock(s.txMu);
    return s.txBusy;
}

TransmitterClaim takeTransmitter() {
    TXState& s = state();
    std::lock_guard<std::mutex> lock(s.txMu);
    if (s.closing) return TransmitterClaim::Closing;
    if (s.txBusy) return TransmitterClaim::Busy;
    s.txBusy = true;
    return TransmitterClaim::Taken;
}

void releaseTransmitter() {
    TXState& s = state();
    std::lock_guard<std::mutex> lock(s.txMu);
    s.txBusy = false;
}

void setStationClosing(bool closing) {
    TXState& s = state();
    std::lock_guard<std::mutex> lock(s.txMu);
    s.closing = closing;
}

bool stationClosing() {
    TXState& s = state();
    std::lock_guard<std::mutex> lock(s.txMu);
    return s.closing;
}

void setTXStatus(const std::string& text) {
    TXState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.statusMu);
        s.statusText = text;
    }
    postTXStatus(0);
}

std::string txStatus() {
    TXState& s = state();
    std::lock_guard<std::mutex> lock(s.statusMu);
    return s.statusText;
}

void setTXStatusWake(TXStatusWake wake) { wakeUp.store(wake); }

void postTXStatus(int refreshMode) {
    if (TXStatusWake wake = wakeUp.load()) wake(refreshMode);
}

}  // namespace qav
