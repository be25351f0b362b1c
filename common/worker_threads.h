#pragma once
// Threads that may outlive what started them (a PTT test, a transmission),
// owned so that the program can wait for them, with a time limit, before it
// ends, instead of leaving them to run into its exit.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace qav {

class WorkerThreads {
public:
    WorkerThreads() = default;
    // Waits for every thread, however long: a thread must not outlive the
    // owner it reports to. An owner that cannot wait that long must be
    // left to the process's exit instead (see waitAll).
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs body on a thread of its own. The body is moved there and may own
    // what it carries (a transmitter claim, say): it is destroyed on that
    // thread once it has run, before the thread counts as finished.
    template <class Body>
    void start(Body body) {
        startTask(std::make_unique<Task<Body>>(std::move(body)));
    }

    // Waits until every thread started so far has finished, for at most
    // limit of real time, calling pump (when given) every 10 ms meanwhile:
    // a thread may be waiting for the caller's window to answer. True when
    // none is left running.
    bool waitAll(std::chrono::milliseconds limit, const std::function<void()>& pump = {});

    size_t running() const;

private:
    struct TaskBase {
        virtual ~TaskBase() = default;
        virtual void run() = 0;
    };
    template <class Body>
    struct Task final : TaskBase {
        explicit Task(Body b) : body(std::move(b)) {}
        void run() override { body(); }
        Body body;
    };

    void startTask(std::unique_ptr<TaskBase> task);

    struct Worker {
        std::thread thread;
        bool finished = false;
    };

    // Joins the finished threads; the caller holds mu_.
    void reapLocked();

    mutable std::mutex mu_;  // guards workers_
    std::condition_variable finished_;
    std::list<Worker> workers_;
};

}  // namespace qav
