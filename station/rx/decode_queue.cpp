/*
 * One mutex guards a single optional job and a ring whose taken slots run from head_, first the
 * leased ones, then the waiting ones. offerBlock fills the slot after both groups, nextLocked
 * turns the oldest waiting slot into a leased one by moving the counts alone, and a lease's
 * destructor frees the head slot through release. close drops what waits but keeps the leased
 * count, so leases still held can end as usual.
 */
#include "station/rx/decode_queue.h"

namespace qav {

BlockLease::~BlockLease() {
    if (queue_) queue_->release();
}

DecodeQueue::DecodeQueue() {
    for (StreamBlock& slot : slots_) slot.samples.reserve(kBlockSamples);
}

bool DecodeQueue::offer(WindowJob job) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (job_ || closed_) return false;
        job_ = std::move(job);
    }
    ready_.notify_one();
    return true;
}

bool DecodeQueue::offerBlock(SampleView samples, bool carrier, bool firstOfRun) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (closed_) return false;
        if (leased_ + waiting_ == kBlockSlots) {
            ++lost_;
            ++dropped_;
            return false;
        }
        // With head_ at 14, one slot leased and three waiting, the block goes to slot (14 + 1 + 3)
        // % 16 = 2.
        StreamBlock& slot = slots_[(head_ + leased_ + waiting_) % kBlockSlots];
        slot.samples.assign(samples.data, samples.data + samples.size);
        slot.carrier = carrier;
        slot.firstOfRun = firstOfRun;
        slot.lostBefore = lost_;
        lost_ = 0;
        ++waiting_;
    }
    return true;
}

std::optional<DecodeWork> DecodeQueue::nextLocked() {
    if (waiting_ > 0) {
        const StreamBlock* block = &slots_[(head_ + leased_) % kBlockSlots];
        --waiting_;
        ++leased_;
        // The temporary leases are moved from before they die, so their destructors skip release,
        // which would lock the mutex already held here.
        return DecodeWork(std::in_place_type<BlockLease>, BlockLease(this, block));
    }
    if (job_) {
        std::optional<DecodeWork> work(std::in_place, std::in_place_type<WindowJob>, std::move(*job_));
        // A moved-from optional still holds a value; without the reset, offer would go on refusing
        // jobs.
        job_.reset();
        return work;
    }
    return std::nullopt;
}

std::optional<DecodeWork> DecodeQueue::take() {
    std::unique_lock<std::mutex> lock(mu_);
    while (!closed_) {
        if (std::optional<DecodeWork> work = nextLocked()) return work;
        ready_.wait_for(lock, kBlockPoll);
    }
    return std::nullopt;
}

std::optional<DecodeWork> DecodeQueue::tryTake() {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return std::nullopt;
    return nextLocked();
}

void DecodeQueue::release() {
    std::lock_guard<std::mutex> lock(mu_);
    head_ = (head_ + 1) % kBlockSlots;
    --leased_;
}

void DecodeQueue::close() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        closed_ = true;
        job_.reset();
        waiting_ = 0;
    }
    ready_.notify_all();
}

uint64_t DecodeQueue::droppedBlocks() const {
    std::lock_guard<std::mutex> lock(mu_);
    return dropped_;
}

}  // namespace qav
