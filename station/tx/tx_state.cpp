#include "station/tx/tx_state.h"

#include <atomic>
#include <mutex>

namespace qav {

namespace {

std::mutex txMu;  // the transmit mutex: guards txBusy alone
bool txBusy = false;

std::mutex txStatusMu;
std::string txStatusText;

std::atomic<TXStatusWake> wakeUp{nullptr};

}  // namespace

bool txIsBusy() {
    std::lock_guard<std::mutex> lock(txMu);
    return txBusy;
}

bool takeTransmitter() {
    std::lock_guard<std::mutex> lock(txMu);
    if (txBusy) return false;
    txBusy = true;
    return true;
}

void releaseTransmitter() {
    std::lock_guard<std::mutex> lock(txMu);
    txBusy = false;
}

void setTXStatus(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(txStatusMu);
        txStatusText = text;
    }
    postTXStatus(0);
}

std::string txStatus() {
    std::lock_guard<std::mutex> lock(txStatusMu);
    return txStatusText;
}

void setTXStatusWake(TXStatusWake wake) { wakeUp.store(wake); }

void postTXStatus(int refreshMode) {
    if (TXStatusWake wake = wakeUp.load()) wake(refreshMode);
}

}  // namespace qav
