// A small pool of worker threads for work that waits on the file system (the outbound files of
// a dispatch): the caller hands over a batch of independent jobs and takes part in running them
// until all are done. A pool of size 1 has no thread: every job runs in the caller's thread, in
// the order given.
//
// Jobs must not throw; each writes only to what it alone owns (its own result slot), so the
// caller reads the results once run() has returned.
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
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // Runs job(0) ... job(count - 1), each once, and returns when all have finished.
    void run(std::size_t count, const std::function<void(std::size_t)>& job);

private:
    void work();
    // Takes the next job of the current batch and runs it; false when none is left.
    bool run_one(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable work_ready_, batch_done_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t next_ = 0, count_ = 0, running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace marl
