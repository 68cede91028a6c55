/*
 * Reads the command line of a full-screen program and runs its body on the real terminal.
 * handle_command_line comes first: a status from it is the program's exit code, and nullopt means
 * go on to run_on_terminal.
 */
#include "shared/console/full_screen_program.h"

#include <iostream>
#include <memory>

#include "shared/console/terminal_backend.h"
#include "shared/version.h"

namespace marl {

std::optional<int> handle_command_line(std::string_view program, std::string_view usage, int argc,
                                       char** argv, std::string* config_dir) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << version_line(program) << '\n';
            return 0;
        }
        // A missing or empty DIR fails this test and ends as an unknown argument. When the option
        // is repeated, the last directory wins.
        if (config_dir && (arg == "-c" || arg == "--config") && i + 1 < argc && *argv[i + 1]) {
            *config_dir = argv[++i];
            continue;
        }
        // "--config=" is 9 characters long, so a longer argument has a non-empty DIR.
        if (config_dir && arg.rfind("--config=", 0) == 0 && arg.size() > 9) {
            *config_dir = std::string(arg.substr(9));
            continue;
        }
        std::cerr << program << ": unknown argument '" << arg << "'\n" << usage;
        return 2;
    }
    return std::nullopt;
}

int run_on_terminal(std::string_view program, Desqview& desqview,
                    const std::function<void(Console&)>& body) {
    Result<std::unique_ptr<TerminalBackend>> terminal = TerminalBackend::open();
    if (!terminal) {
        std::cout << program << ": " << terminal.status().message() << "\n";
        return 1;
    }
    {
        // The inner block ends the Console, which refers to the back end, before the terminal is
        // restored.
        Console con(**terminal, desqview);
        body(con);
    }
    (*terminal)->restore();
    return 0;
}

}  // namespace marl
