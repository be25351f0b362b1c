#include "station/rx/decode_queue.h"

namespace qav {

bool DecodeQueue::offer(rxDecodeJob job) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (job_ || closed_) return false;
        job_ = std::move(job);
    }
    ready_.notify_one();
    return true;
}

std::optional<rxDecodeJob> DecodeQueue::take() {
    std::unique_lock<std::mutex> lock(mu_);
    ready_.wait(lock, [this] { return job_.has_value() || closed_; });
    if (closed_) return std::nullopt;
    std::optional<rxDecodeJob> job = std::move(job_);
    job_.reset();
    return job;
}

void DecodeQueue::close() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        closed_ = true;
        job_.reset();
    }
    ready_.notify_all();
}

std::optional<rxDecodeJob> DecodeQueue::tryTake() {
    std::lock_guard<std::mutex> lock(mu_);
    std::optional<rxDecodeJob> job = std::move(job_);
    job_.reset();
    return job;
}

DecodeQueue& decodeQueue() {
    static DecodeQueue* const q = new DecodeQueue();
    return *q;
}

}  // namespace qav
