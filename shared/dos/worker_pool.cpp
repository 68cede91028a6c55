#include "shared/dos/worker_pool.h"

namespace marl {

WorkerPool::WorkerPool(unsigned size) {
    for (unsigned k = 1; k < size; ++k) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkerPool::run_one(std::unique_lock<std::mutex>& lock) {
    if (job_ == nullptr || next_ == count_) return false;
    const std::size_t index = next_++;
    const std::function<void(std::size_t)>& job = *job_;
    ++running_;
    lock.unlock();
    job(index);
    lock.lock();
    if (--running_ == 0 && next_ == count_) batch_done_.notify_all();
    return true;
}

void WorkerPool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || (job_ != nullptr && next_ < count_); });
        if (stopping_) return;
        while (run_one(lock)) {
        }
    }
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& job) {
    if (threads_.empty() || count <= 1) {
        for (std::size_t k = 0; k < count; ++k) job(k);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    next_ = 0;
    count_ = count;
    work_ready_.notify_all();
    while (run_one(lock)) {
    }
    batch_done_.wait(lock, [this] { return running_ == 0 && next_ == count_; });
    job_ = nullptr;
    count_ = 0;
    next_ = 0;
}

}  // namespace marl
