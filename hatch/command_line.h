// marlpost's command line: no subcommand opens the form; `hatch` hatches from the arguments.
//
//   marlpost [-c DIR] [hatch --area TAG --file PATH --desc TEXT [--replaces NAME] [--dry-run]
//            [--force]]
//   marlpost --help | --version
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "hatch/hatch_fields.h"
#include "hatch/hatch_report.h"

namespace marl {

// Exit statuses of marlpost, as --help lists them.
inline constexpr int kExitHatched = 0;     // hatched to every node (the form: it ended)
inline constexpr int kExitRefused = 1;     // refused or failed at start-up, nothing written
inline constexpr int kExitUsage = 2;       // the command line is wrong
inline constexpr int kExitNotAllSent = 3;  // some node (or the duplicate record) failed

// "marlpost <version>": the project's version, as every program prints it.
std::string version_text();

struct MarlpostCommand {
    enum class Action {
        Form,   // the full-screen form
        Hatch,  // the command-line hatch
        Exit,   // --help, --version or a usage error: end with exit_status
    };
    Action action = Action::Form;
    int exit_status = 0;
    std::optional<std::string> config_dir;  // -c DIR as given
    HatchForm fields;                       // Hatch: the arguments through the form's rules
    HatchRules rules;                       // Hatch: what the command line asks beyond the form
};

// Parses the arguments after the program name. --help and --version print on `out`; a usage
// error prints one line naming it and the usage line on `err`.
MarlpostCommand parse_marlpost_command(int argc, const char* const* argv, std::ostream& out,
                                       std::ostream& err);

}  // namespace marl
