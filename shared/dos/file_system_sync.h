// Making a batch of writes durable with one sync per file system rather than one fsync per file.
// Not thread-safe itself: one caller drives it (its background sync touches nothing shared).
// The caller names every directory it wrote into (host paths); sync() flushes each distinct file
// system among them once (syncfs), which covers the new files, their data and the directory
// entries, and then forgets the list for the next batch.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "shared/dos/status.h"

namespace marl {

class FileSystemSync {
public:
    // Notes a directory written into during this batch (a host path). Cheap: a set insertion.
    void touched(std::string_view host_dir);
    bool empty() const { return dirs_.empty(); }
    // syncfs once per file system of the noted directories. The first error names the directory
    // and the system's reason; the others are still synced.
    Status sync();
    // The same in a thread of its own, so the disk writes while the caller goes on; the noted
    // directories are taken for it and the next batch notes afresh. One sync at a time: start()
    // first waits for the one before.
    void start();
    // Waits for the sync start() began and gives its outcome; success when none is running.
    Status wait();
    // Whether the sync start() began is still running.
    bool busy() const { return running_.joinable() && !done_.load(); }

    FileSystemSync() = default;
    FileSystemSync(const FileSystemSync&) = delete;
    FileSystemSync& operator=(const FileSystemSync&) = delete;
    ~FileSystemSync();

private:
    std::unordered_set<std::string> dirs_;
    std::thread running_;
    std::atomic<bool> done_{false};
    Status outcome_;
};

}  // namespace marl
