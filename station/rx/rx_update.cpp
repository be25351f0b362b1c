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

std::vector<RXUpdate> takeRXUpdates() {
    UpdateQueue& q = updateQueue();
    std::vector<RXUpdate> taken;
    std::lock_guard<std::mutex> lock(q.mu);
    taken.swap(q.updates);
    return taken;
}

void setRXWakeUp(RXWakeUp wake) { wakeUp.store(wake); }

}  // namespace qav
