/*
 * Posting appends and taking swaps the whole vector out, both under one lock, so each record is
 * handed over once.
 */
#include "station/rx/rx_update.h"

namespace qav {

void RXUpdateQueue::post(RXUpdate update) {
    std::lock_guard<std::mutex> lock(mu_);
    updates_.push_back(std::move(update));
}

std::vector<RXUpdate> RXUpdateQueue::take() {
    std::vector<RXUpdate> taken;
    std::lock_guard<std::mutex> lock(mu_);
    taken.swap(updates_);
    return taken;
}

}  // namespace qav
