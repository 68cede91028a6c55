// Who this process is, for flags that name their owner (the outbound's busy flags): its id and
// the host's name; and whether a process of a given id still runs on this host.
#pragma once

#include <string>

namespace marl {

struct ProcessIdentity {
    long pid = 0;
    std::string host;  // the host's name, "" when it cannot be had
};

ProcessIdentity this_process();

// True when a process of that id exists on this host (one of another user's counts too).
bool process_running(long pid);

}  // namespace marl
