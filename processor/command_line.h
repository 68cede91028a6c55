// The command line: "marlock [options] [line]", or --help / --version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marl {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The line number selecting the host configuration: 1 without an argument; otherwise the
    // first non-option argument's leading decimal digits (0 when it has none), held at 32767.
    std::int16_t line = 1;
    // -c DIR / --config DIR: the configuration directory (empty: the working directory).
    std::string config_dir;
    // --log FILE: the processing log is appended to FILE instead of standard output.
    std::string log_file;
    // --dry-run: every check on every inbound TIC and its verdict, nothing changed.
    bool dry_run = false;
    // --retoss [CODE ...]: refused TICs with these codes (upper case) are processed again;
    // BDE when the option has no code.
    std::optional<std::vector<std::string>> retoss;
    // Action::Error: what is wrong, one line without its end.
    std::string error;
};

// `args` are the arguments after the program name. Options and the line number may come in any
// order; an argument of a minus and a digit ("-3") is a line text, as it always was.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The codes a refused TIC's name may end in (BAR, BDR, ... BSZ).
bool is_rejection_code(std::string_view code);

std::string_view usage_text();
std::string_view version_text();

}  // namespace marl
