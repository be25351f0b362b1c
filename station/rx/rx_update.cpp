#include "station/rx/rx_update.h"

#include <atomic>
#include <mutex>

namespace qav {

namespace {

struct UpdateQueue {
    std::mutex mu;
    std::vector<RXUpdate> updates;
};

// Never destroyed: worker threads still running while the process exits
// may post.
UpdateQueue& updateQueue() {
    static UpdateQueue* const q = new UpdateQueue();
    return *q;
}

std::atomic<RXWakeUp> wakeUp{nullptr};

}  // namespace

void postRX(RXUpdate update) {
    UpdateQueue& q = updateQueue();
    {
        std::lock_guard<std::mutex> lock(q.mu);
        q.updates.push_back(std::move(update));
    }
    if (RXWakeUp wake = wakeUp.load()) wake();
}

void postRX(bool carrier, std::string crc, std::vector<std::string> lines, std::vector<std::string> monitor,
            std::string status) {
    postRX(RXUpdate{carrier, std::move(crc), std::move(lines), std::move(monitor), std::move(status)});
}

std::vector<RXUpdate> takeRXUpdates() {
    UpdateQueue& q = updateQueue();
    std::vector<RXUpdate> taken;
    std::lock_guard<std::mutex> lock(q.mu);
    taken.swap(q.updates);
    return taken;
}

void setRXWakeUp(RXWakeUp wake) { wakeUp.store(wake); }

}  // namespace qav
