// A small pool of worker threads for work that waits on the file system (the outbound files of
// a dispatch): the caller hands over a batch of independent jobs, may go on with other work
// while the workers run them, and then takes part in running what is left until all are done.
// A pool of size 1 has no thread: every job runs in the caller's thread, in the order given, when
// the caller waits for the batch.
//
// Jobs must not throw; each writes only to what it alone owns (its own result slot), so the
// caller reads the results once wait() has returned. One batch at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace marl {

class WorkerPool {
public:
    // `size`: how many threads run jobs at once, the caller's included (at least 1).
    explicit WorkerPool(unsigned size);
    // Waits for a batch still running, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // Hands job(0) ... job(count - 1) to the workers and returns at once.
    void start(std::size_t count, std::function<void(std::size_t)> job);
    // Runs what the workers have not taken yet and returns when every job of the batch is done.
    void wait();
    // start, then wait.
    void run(std::size_t count, std::function<void(std::size_t)> job);

private:
    void work();
    // Takes the next job of the current batch and runs it; false when none is left.
    bool run_one(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable work_ready_, batch_done_;
    std::function<void(std::size_t)> job_;
    std::size_t next_ = 0, count_ = 0, running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace marl
