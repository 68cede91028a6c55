#include "processor/command_line.h"

#include <algorithm>

#include "shared/version.h"

namespace marl {

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    if (args.empty()) return cl;
    const std::string& first = args.front();
    if (first == "--help" || first == "-h") {
        cl.action = CommandLine::Action::Help;
        return cl;
    }
    if (first == "--version") {
        cl.action = CommandLine::Action::Version;
        return cl;
    }
    int value = 0;
    for (const char c : first) {
        if (c < '0' || c > '9') break;
        value = std::min(value * 10 + (c - '0'), 32767);
    }
    cl.line = static_cast<std::int16_t>(value);
    return cl;
}

std::string_view usage_text() {
    return "Usage: marlock [line]\n"
           "\n"
           "Processes every inbound TIC of the node, working in the configuration directory\n"
           "(the current directory: AREAS.TIC, NODES.TIC, DIR.TIC, DUPES, HOLD).\n"
           "\n"
           "  line       line number selecting the host configuration CONFIG.<line>\n"
           "             (default 1; found in the directory named by IVR, then here)\n"
           "  --help     print this text and exit\n"
           "  --version  print the version and exit\n"
           "\n"
           "Environment: IVR (host configuration directory), MARL_DRIVES (drive letters,\n"
           "e.g. 'C=/srv/bbs;D=/mnt/d'), NO_COLOR (no colours on the console).\n"
           "The processing log goes to standard output, the console headings to standard error.\n"
           "Exit status: 0 for a completed run (rejected TICs included) or when another run\n"
           "holds TIC_IN.USE; 1 when a fatal failure ended the run; 2 when work was deferred\n"
           "to the next run (a write that failed, said on the log: its TIC stays claimed).\n";
}

std::string_view version_text() {
    static const std::string text = version_line("marlock") + "\n";
    return text;
}

}  // namespace marl
