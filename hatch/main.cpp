// marlpost: the hatch program, run in the configuration directory: the full-screen form, or
// `marlpost hatch ...` from scripts and cron.
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "hatch/command_line.h"
#include "hatch/config_directory.h"
#include "hatch/marlpost.h"
#include "shared/console/full_screen_program.h"
#include "shared/dos/clock.h"
#include "shared/dos/environment.h"

int main(int argc, char** argv) {
    const marl::MarlpostCommand command =
        marl::parse_marlpost_command(argc, argv, std::cout, std::cerr);
    if (command.action == marl::MarlpostCommand::Action::Exit) return command.exit_status;
    const bool on_command_line = command.action == marl::MarlpostCommand::Action::Hatch;
    // The form prints its start-up failures on standard output before it takes the terminal;
    // the command line keeps standard output for what it sent.
    std::ostream& messages = on_command_line ? std::cerr : std::cout;

    marl::ProcessEnvironment env;
    marl::SystemClock clock;
    marl::Result<std::unique_ptr<marl::DosFs>> fs =
        marl::configuration_fs(env, clock, command.config_dir);
    if (!fs) {
        messages << fs.status().message() << "\n";
        return marl::kExitRefused;
    }
    // The outbound TIC names are drawn from it: a seed of its own for every process, so runs
    // started in the same second (and the other program beside them) draw different names.
    marl::DosRandom random(marl::fresh_random_seed());
    marl::Marlpost marlpost(**fs, clock, random, messages);

    if (on_command_line) {
        if (!marlpost.load()) return marl::kExitRefused;
        return marlpost.hatch_command(command.fields, command.rules, std::cout, std::cerr);
    }

    marl::Desqview desqview;
    if (!marlpost.start(desqview)) return marl::kExitRefused;
    // What each F6 did: straight to standard error when it is not the terminal (a log file),
    // else kept and shown once the terminal is given back.
    std::ostringstream kept;
    const bool log_now = ::isatty(STDERR_FILENO) != 1;
    marlpost.set_log(log_now ? static_cast<std::ostream&>(std::cerr) : kept);
    const int status = marl::run_on_terminal("marlpost", desqview,
                                             [&](marl::Console& con) { marlpost.run(con); });
    std::cerr << kept.str();
    return status;
}
