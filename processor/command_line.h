// The command line: "marlock [line]", or --help / --version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marl {

struct CommandLine {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    // The line number selecting the host configuration: 1 without an argument; otherwise the
    // argument's leading decimal digits (0 when it has none), held at 32767 at most.
    std::int16_t line = 1;
};

// `args` are the arguments after the program name; only the first one counts.
CommandLine parse_command_line(const std::vector<std::string>& args);

std::string_view usage_text();
std::string_view version_text();

}  // namespace marl
