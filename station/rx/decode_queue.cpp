#include "station/rx/decode_queue.h"

namespace qav {

bool DecodeQueue::offer(rxDecodeJob job) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (job_) return false;
        job_ = std::move(job);
    }
    ready_.notify_one();
    return true;
}

rxDecodeJob DecodeQueue::take() {
    std::unique_lock<std::mutex> lock(mu_);
    ready_.wait(lock, [this] { return job_.has_value(); });
    rxDecodeJob job = std::move(*job_);
    job_.reset();
    return job;
}

std::optional<rxDecodeJob> DecodeQueue::tryTake() {
    std::lock_guard<std::mutex> lock(mu_);
    std::optional<rxDecodeJob> job = std::move(job_);
    job_.reset();
    return job;
}

DecodeQueue& decodeQueue() {
    static DecodeQueue q;
    return q;
}

}  // namespace qav
