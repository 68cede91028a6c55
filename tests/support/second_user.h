// A second local user for the tests of what another user on the node's machine can do: made with
// useradd when the test runs as root (and removed with userdel afterwards), absent otherwise, so
// that the test skips with a line. A process of that user holds a lock on a node's file, as a
// hostile neighbour would, until the object goes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace marl::test {

class SecondUser {
public:
    // Makes the user; made() is false when not root or useradd failed (why() says which).
    SecondUser();
    ~SecondUser();
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    bool made() const { return uid_.has_value(); }
    const std::string& why() const { return why_; }
    uid_t uid() const { return *uid_; }
    gid_t gid() const { return gid_; }

    enum class Lock { FlockExclusive, FlockShared, RecordRead };
    // Starts a process of this user that opens `path` read-only (a directory too) and takes
    // `lock` on it, and keeps it until release_lock() or the end. False when the user could not
    // open or lock it (the process is then gone).
    bool hold_lock(const std::string& path, Lock lock);
    void release_lock();

    // Runs `command` through /bin/sh as this user; its exit status (128 + signal).
    int run(const std::string& command) const;

private:
    std::optional<uid_t> uid_;
    gid_t gid_ = 0;
    std::string name_, why_;
    pid_t holder_ = -1;
    int release_fd_ = -1;
};

}  // namespace marl::test
