#include "shared/dos/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace marl {
namespace {

TEST(WorkerPool, RunsEveryJobOnceWhateverTheSize) {
    for (const unsigned size : {1u, 2u, 8u}) {
        WorkerPool pool(size);
        EXPECT_EQ(pool.size(), size);
        for (const std::size_t count : {0u, 1u, 3u, 100u}) {
            std::vector<int> runs(count, 0);  // each job writes only its own slot
            pool.run(count, [&](std::size_t k) { ++runs[k]; });
            EXPECT_EQ(runs, std::vector<int>(count, 1)) << size << " / " << count;
        }
    }
}

TEST(WorkerPool, SizeOneRunsInTheCallersThreadInOrder) {
    WorkerPool pool(1);
    std::vector<std::size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    pool.run(5, [&](std::size_t k) {
        order.push_back(k);
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(elsewhere);
}

// Jobs that wait on something (as file-system calls do) overlap: four jobs that each take 50 ms
// finish together in well under the 200 ms they take one after another.
TEST(WorkerPool, JobsOverlapAndRunReturnsOnlyWhenAllAreDone) {
    WorkerPool pool(4);
    std::atomic<int> running{0}, most{0}, finished{0};
    const auto start = std::chrono::steady_clock::now();
    pool.run(4, [&](std::size_t) {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        --running;
        ++finished;
    });
    EXPECT_EQ(finished.load(), 4);
    EXPECT_GT(most.load(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
}

// The caller goes on while the workers run the batches it started, several at a time; waiting
// for one finishes it (with the caller's help), and a pool of size 1 runs the jobs in wait(),
// in the order they were handed over.
TEST(WorkerPool, BatchesRunWhileTheCallerGoesOnAndEachIsWaitedFor) {
    for (const unsigned size : {1u, 3u}) {
        WorkerPool pool(size);
        std::vector<int> first(20, 0), second(5, 0);
        std::vector<std::size_t> order;  // only with size 1: the caller's thread alone
        std::atomic<bool> released{false};
        auto a = pool.start(first.size(), [&](std::size_t k) {
            while (size > 1 && k == 0 && !released.load()) std::this_thread::yield();
            ++first[k];
            if (size == 1) order.push_back(k);
        });
        auto b = pool.start(second.size(), [&](std::size_t k) {
            ++second[k];
            if (size == 1) order.push_back(100 + k);
        });
        // With workers, job 0 of the first batch waits for the caller: start() must not run it.
        released = true;
        pool.wait(*b);
        EXPECT_EQ(second, std::vector<int>(5, 1)) << size;
        pool.wait(*a);
        EXPECT_EQ(first, std::vector<int>(20, 1)) << size;
        if (size == 1) {
            EXPECT_EQ(order.size(), 25u);
            EXPECT_EQ(order.front(), 0u);
            EXPECT_EQ(order.back(), 104u);
        }
    }
}

// start() wakes one worker and each worker that takes a job wakes the next: a batch of as many
// jobs as there are workers still has every worker running one of them at once, without the
// caller's help (each job waits, up to 5 s, until all of them have started).
TEST(WorkerPool, OneStartWakesEveryWorkerTheBatchNeeds) {
    WorkerPool pool(8);
    const std::size_t workers = pool.size() - 1;
    for (int round = 0; round < 20; ++round) {
        std::atomic<std::size_t> started{0};
        std::atomic<bool> all_together{true};
        auto batch = pool.start(workers, [&](std::size_t) {
            ++started;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (started.load() < workers && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (started.load() < workers) all_together = false;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        while (started.load() < workers && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_EQ(started.load(), workers) << "round " << round;
        pool.wait(*batch);
        EXPECT_TRUE(all_together.load()) << "round " << round;
    }
}

}  // namespace
}  // namespace marl
