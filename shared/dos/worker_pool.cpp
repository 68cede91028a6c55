#include "shared/dos/worker_pool.h"

namespace marl {

WorkerPool::WorkerPool(unsigned size) {
    for (unsigned k = 1; k < size; ++k) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    wait();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkerPool::run_one(std::unique_lock<std::mutex>& lock) {
    if (next_ == count_) return false;
    const std::size_t index = next_++;
    ++running_;
    lock.unlock();
    job_(index);  // the batch's function stays in place until wait() has seen every job done
    lock.lock();
    if (--running_ == 0 && next_ == count_) batch_done_.notify_all();
    return true;
}

void WorkerPool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || next_ < count_; });
        if (stopping_) return;
        while (run_one(lock)) {
        }
    }
}

void WorkerPool::start(std::size_t count, std::function<void(std::size_t)> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = std::move(job);
    next_ = 0;
    count_ = count;
    if (!threads_.empty()) work_ready_.notify_all();
}

void WorkerPool::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (run_one(lock)) {
    }
    batch_done_.wait(lock, [this] { return running_ == 0 && next_ == count_; });
    job_ = nullptr;
    count_ = 0;
    next_ = 0;
}

void WorkerPool::run(std::size_t count, std::function<void(std::size_t)> job) {
    start(count, std::move(job));
    wait();
}

}  // namespace marl
