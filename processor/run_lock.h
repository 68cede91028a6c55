// The run lock TIC_IN.USE: an exclusive flock held on it for the whole run, so two runs never
// process at the same time. The kernel drops the lock of a process that dies, so a file that
// nobody holds was left by a crash and is stale whatever its stamp: the run takes it over (as if
// it had deleted it and made a new one; the path is never unlinked while another run might be
// about to lock it). The file is removed on every end of a run that held it. It is created 0600
// (and narrowed to it when taken over), so that no other user can open it to hold the lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/dos/dos_fs.h"

namespace marl {

inline constexpr std::string_view kRunLockFile = "TIC_IN.USE";

class RunLock {
public:
    enum class Outcome { Taken, HeldElsewhere };

    explicit RunLock(DosFs& fs) : fs_(fs) {}
    ~RunLock();  // releases (removing the file) if still held
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Opens (creating when missing) and locks TIC_IN.USE without waiting. HeldElsewhere: another
    // run holds it; nothing was changed. An error: the lock could not be tried at all.
    Result<Outcome> take();
    bool held() const { return fd_ >= 0; }
    const std::string& host_path() const { return host_path_; }
    // The lock file's modification time once taken (the run's start), in nanoseconds since 1970;
    // 0 when it cannot be read.
    std::int64_t stamp_ns() const;
    // Removes the file, then drops the lock. Doing nothing when not held.
    Status release();

private:
    DosFs& fs_;
    int fd_ = -1;
    std::string host_path_;
};

}  // namespace marl
