#include "shared/dos/process_identity.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <unistd.h>

namespace marl {

ProcessIdentity this_process() {
    ProcessIdentity me;
    me.pid = static_cast<long>(::getpid());
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) == 0) me.host = name;
    return me;
}

bool process_running(long pid) {
    if (pid <= 0 || pid > INT_MAX) return false;
    // Signal 0 only asks: ESRCH means no such process; EPERM, one that another user runs.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace marl
