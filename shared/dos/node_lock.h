// The node's own locks, which no other local user can take: an flock on a lock file of ours (mode
// 0600) in the configuration directory's LOCKS subdirectory (mode 0700, ours). flock needs only a
// descriptor open for reading, so a lock on a directory or on a file that others may read could
// be taken by any of them and stall every run; here nobody else can open the file at all.
//
// The locks by name (kConfigLock, kHoldLock, one per area's duplicate database): marlcfg holds
// the configuration's exclusively while it replaces the configuration files and the readers hold
// it shared, so a run never reads the files of two configurations; a hatch holds HOLD's shared
// while it writes TICs and messages there and the clean-up holds it exclusively while it looks for
// orphans; every writer of a duplicate database holds its lock exclusively. Released when the
// object goes.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "shared/dos/clock.h"
#include "shared/dos/status.h"

namespace marl {

inline constexpr std::string_view kLocksDir = "LOCKS";
inline constexpr std::string_view kConfigLock = "CONFIG.LCK";
inline constexpr std::string_view kHoldLock = "HOLD.LCK";
// The message of a configuration lock of `config_dir` that stayed held past its patience.
inline std::string configuration_busy(const std::string& config_dir) {
    return config_dir + ": its configuration is being replaced by another program";
}

class NodeLock {
public:
    enum class Mode { Shared, Exclusive };

    // Takes the lock `name` (a plain file name) in `config_dir`/LOCKS, creating the directory and
    // the file when missing and narrowing them to 0700 and 0600 when they are wider. Tries again
    // with a short back-off (on `clock`) while another program holds it, up to `patience`; then
    // an error with EAGAIN whose message is `busy`. A LOCKS or lock file that is not ours, or is
    // a link or no directory/regular file, is an error naming it.
    // A reader (Shared) never creates the directory or the file: where they are missing (no
    // writer took the lock yet), or not its own to open (a user other than the node's), it goes
    // on without the lock (held() is false).
    static Result<NodeLock> take(const std::string& config_dir, std::string_view name, Mode mode,
                                 Clock& clock, std::chrono::milliseconds patience,
                                 std::string_view busy);

    NodeLock(NodeLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    NodeLock& operator=(NodeLock&& other) noexcept;
    NodeLock(const NodeLock&) = delete;
    NodeLock& operator=(const NodeLock&) = delete;
    ~NodeLock();

    // False for a reader that went on without the lock (see take).
    bool held() const { return fd_ >= 0; }

private:
    explicit NodeLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace marl
