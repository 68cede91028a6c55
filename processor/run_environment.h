// What a run of the processor is given from outside: the file system over its working directory,
// the clock, the random generator, the environment, its two output channels and its arguments.
// main() builds the real ones; tests build fakes, so several runs can share one process.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "shared/dos/clock.h"
#include "shared/dos/dos_fs.h"
#include "shared/dos/environment.h"
#include "shared/dos/random.h"

namespace marl {

struct RunEnvironment {
    DosFs& fs;
    Clock& clock;
    Random& random;
    const Environment& env;
    std::ostream& console;  // direct console output (headings, "Processing", the lock refusal)
    std::ostream& log;      // standard output: the processing log
    std::vector<std::string> args;  // the arguments after the program name
    bool console_is_terminal = false;  // clear the screen at start-up
    bool console_colour = false;       // write headings in colour
    // Told the host path of the run lock once it is held, and an empty text just before it is
    // released, so that a signal handler can remove a lock that the run still holds.
    std::function<void(const std::string&)> lock_held;
};

}  // namespace marl
