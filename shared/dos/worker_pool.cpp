#include "shared/dos/worker_pool.h"

namespace marl {

WorkerPool::WorkerPool(unsigned size) {
    for (unsigned k = 1; k < size; ++k) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (run_one(lock)) {
        }
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkerPool::run_one(std::unique_lock<std::mutex>& lock, bool pass_on) {
    if (queue_.empty()) return false;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    const bool more = !queue_.empty();
    lock.unlock();
    if (pass_on && more) work_ready_.notify_one();
    task.batch->job_(task.index);
    lock.lock();
    if (--task.batch->left_ == 0) job_done_.notify_all();
    return true;
}

void WorkerPool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        run_one(lock, true);
    }
}

std::shared_ptr<WorkerPool::Batch> WorkerPool::start(std::size_t count,
                                                      std::function<void(std::size_t)> job) {
    auto batch = std::make_shared<Batch>(count, std::move(job));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t k = 0; k < count; ++k) queue_.push_back({batch, k});
    }
    // One worker is woken here; each worker that takes a job while more are queued wakes the
    // next (run_one), so the caller pays for one wake a batch, not one a job, and no more
    // workers wake than there are jobs.
    if (count != 0) work_ready_.notify_one();
    return batch;
}

void WorkerPool::wait(Batch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The queue is in order, so this batch's jobs are done once the caller has helped with the
    // ones before them.
    while (batch.left_ != 0 && run_one(lock)) {
    }
    job_done_.wait(lock, [&batch] { return batch.left_ == 0; });
}

void WorkerPool::run(std::size_t count, std::function<void(std::size_t)> job) {
    std::shared_ptr<Batch> batch = start(count, std::move(job));
    wait(*batch);
}

}  // namespace marl
