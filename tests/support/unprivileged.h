// Runs part of a test as nobody (effective uid and gid 65534) when the test runs as root, who
// could otherwise read and write any file whatever its mode; as another user it does nothing.
// The directories the code under test must reach need to be readable and searchable by others.
#pragma once

#include <unistd.h>

#include <cstdlib>

namespace marl::test {

class Unprivileged {
public:
    Unprivileged() {
        if (::geteuid() != 0) return;
        if (::setegid(65534) != 0) std::abort();
        if (::seteuid(65534) != 0) std::abort();
        dropped_ = true;
    }
    // Root again however the test goes on, or every later test would run unprivileged.
    ~Unprivileged() {
        if (dropped_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool dropped_ = false;
};

}  // namespace marl::test
