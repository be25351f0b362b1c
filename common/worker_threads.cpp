#include "common/worker_threads.h"

#include <algorithm>

namespace qav {

WorkerThreads::~WorkerThreads() {
    std::list<Worker> all;
    {
        std::lock_guard<std::mutex> lock(mu_);
        all.swap(workers_);
    }
    for (Worker& w : all) w.thread.join();
}

void WorkerThreads::startTask(std::unique_ptr<TaskBase> task) {
    std::lock_guard<std::mutex> lock(mu_);
    reapLocked();
    workers_.emplace_back();
    Worker* self = &workers_.back();
    // The thread only marks itself finished under the lock; the list node
    // it points to stays put until it has been joined.
    self->thread = std::thread([this, self, task = std::move(task)]() mutable {
        task->run();
        task.reset();
        {
            std::lock_guard<std::mutex> done(mu_);
            self->finished = true;
        }
        finished_.notify_all();
    });
}

bool WorkerThreads::waitAll(std::chrono::milliseconds limit, const std::function<void()>& pump) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mu_);
            reapLocked();
            if (workers_.empty()) return true;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return false;
            finished_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(10)));
            reapLocked();
            if (workers_.empty()) return true;
        }
        if (pump) pump();
    }
}

size_t WorkerThreads::running() const {
    std::lock_guard<std::mutex> lock(mu_);
    size_t n = 0;
    for (const Worker& w : workers_) n += w.finished ? 0 : 1;
    return n;
}

void WorkerThreads::reapLocked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (!it->finished) {
            ++it;
            continue;
        }
        // A finished thread has left the lock and is ending: the join is
        // short, and it never takes mu_ again.
        it->thread.join();
        it = workers_.erase(it);
    }
}

}  // namespace qav
