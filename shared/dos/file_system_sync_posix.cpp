/*
 * Flushes the file systems behind a set of noted directories, either in the caller's thread or in
 * a background one. Both ways use the same function, and at most one background sync exists
 * because start() and sync() wait first. The outcome passes through one member, which wait() reads
 * after joining and then resets.
 */
#include "shared/dos/file_system_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace marl {

void FileSystemSync::touched(std::string_view host_dir) { dirs_.emplace(host_dir); }

namespace {

Status sync_directories(const std::unordered_set<std::string>& dirs_) {
    Status first;
    std::vector<dev_t> synced;
    for (const std::string& dir : dirs_) {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            // A Status is true on success, so only the first error is kept.
            if (first) first = Status::from_errno("cannot open " + dir + " to sync it", errno);
            continue;
        }
        struct stat st {};
        bool seen = false;
        if (::fstat(fd, &st) == 0) {
            for (const dev_t dev : synced) seen = seen || dev == st.st_dev;
        }
        if (!seen) {
            if (::syncfs(fd) != 0) {
                if (first) first = Status::from_errno("cannot sync the file system of " + dir, errno);
            } else {
                // Noted only after success, so another directory on a file system that failed
                // tries it again.
                synced.push_back(st.st_dev);
            }
        }
        ::close(fd);
    }
    return first;
}

}  // namespace

Status FileSystemSync::sync() {
    Status waited = wait();
    Status synced = sync_directories(dirs_);
    dirs_.clear();
    // The earlier background error takes precedence, but this batch has been synced all the same.
    return waited ? synced : waited;
}

void FileSystemSync::start() {
    // wait() has just cleared the outcome, so an earlier error is put back for the next wait() to
    // report.
    if (Status waited = wait(); !waited) outcome_ = waited;
    done_ = false;
    running_ = std::thread([this, dirs = std::move(dirs_)] {
        Status synced = sync_directories(dirs);
        if (outcome_ && !synced) outcome_ = synced;
        done_ = true;
    });
    dirs_.clear();
}

Status FileSystemSync::wait() {
    if (running_.joinable()) running_.join();
    Status outcome = outcome_;
    outcome_ = Status::ok();
    return outcome;
}

FileSystemSync::~FileSystemSync() {
    // Destroying a thread that is still joinable would end the program.
    if (running_.joinable()) running_.join();
}

}  // namespace marl
