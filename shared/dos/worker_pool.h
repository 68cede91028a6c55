// A small pool of worker threads for work that waits on the file system (the outbound files of
// a dispatch): the caller hands over batches of independent jobs, may go on with other work
// while the workers run them, and waits for each batch when it needs its results. Jobs run in
// the order they were handed over, batch after batch. A pool of size 1 has no thread: a batch's
// jobs run in the caller's thread, in order, when the caller waits for it.
//
// Jobs must not throw; each writes only to what it alone owns (its own result slot), so the
// caller reads a batch's results once wait() for it has returned.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marl {

class WorkerPool {
public:
    // A batch handed to the pool; kept by the caller until wait() for it has returned.
    class Batch {
    public:
        Batch(std::size_t count, std::function<void(std::size_t)> job)
            : job_(std::move(job)), left_(count) {}

    private:
        friend class WorkerPool;
        std::function<void(std::size_t)> job_;
        std::size_t left_;  // jobs not finished yet, under the pool's lock
    };

    // `size`: how many threads run jobs at once, the caller's included (at least 1).
    explicit WorkerPool(unsigned size);
    // Runs what is still queued, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // Hands job(0) ... job(count - 1) to the workers and returns at once.
    std::shared_ptr<Batch> start(std::size_t count, std::function<void(std::size_t)> job);
    // Runs queued jobs (of this batch or an earlier one) until every job of `batch` is done.
    void wait(Batch& batch);
    // start, then wait.
    void run(std::size_t count, std::function<void(std::size_t)> job);

private:
    struct Task {
        std::shared_ptr<Batch> batch;
        std::size_t index;
    };
    void work();
    // Runs the next queued job; false when none is queued. `pass_on`: a worker's call, which
    // wakes another worker when more jobs are queued.
    bool run_one(std::unique_lock<std::mutex>& lock, bool pass_on = false);

    std::mutex mutex_;
    std::condition_variable work_ready_, job_done_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace marl
