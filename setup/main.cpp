// marlset: the configuration editor, run in the configuration directory.

#include <iostream>
#include <string>
#include <string_view>

#include "setup/marlset.h"
#include "shared/console/full_screen_program.h"
#include "shared/dos/process_fs.h"

namespace {

// Handed to handle_command_line() along with the program name; keep the options listed here in
// step with what it accepts.
constexpr std::string_view kUsage =
    "usage: marlset [-c DIR | --config DIR | --help | --version]\n"
    "Full-screen editor of the file echo configuration in the configuration directory (DIR, or\n"
    "the current directory): the areas (AREAS.TIC), the nodes (NODES.TIC) and the netmail and\n"
    "inbound directories (DIR.TIC).\n"
    "Needs the host BBS's CONFIG.IVR and CONSTANT.IVR (in the directory named by IVR, or in the\n"
    "configuration directory), unless marlock.toml there says bbs = \"none\" under [host];\n"
    "and the screen file cfgscrn.dat (in the configuration directory, or in the installed data\n"
    "directory).\n"
    "Drive letters in paths map to host directories through MARL_DRIVES "
    "(\"C=/srv/bbs;D=/mnt/d\").\n"
    "Keys: F1 areas, F2 nodes, F3 directories, F4 exit; or click the labels on the top line.\n"
    "  -c, --config DIR  the configuration directory (default: the current directory)\n"
    "  -h, --help        print this text and exit\n"
    "  --version         print the version and exit\n";

}  // namespace

// Everything that can fail with a plain message happens before the terminal is taken over, so
// those messages stay readable on the normal output.
int main(int argc, char** argv) {
    std::string config_dir;
    // A returned status means the run is already settled and becomes the exit code; otherwise the
    // program goes on with `config_dir`, which stays empty when no directory was given.
    if (const std::optional<int> status =
            marl::handle_command_line("marlset", kUsage, argc, argv, &config_dir)) {
        return *status;
    }

    // Declared before `marlset`, which keeps references to the environment and the file system, so
    // they are destroyed after it.
    marl::ProcessEnvironment env;
    marl::SystemClock clock;
    marl::Result<std::unique_ptr<marl::DosFs>> fs = marl::make_process_fs(env, clock, config_dir);
    if (!fs) {
        std::cout << fs.status().message() << "\n";
        return 1;
    }
    marl::Desqview desqview;
    marl::Marlset marlset(**fs, env, std::cout);
    // start() has already printed the reason, so only the exit code is left to give.
    if (!marlset.start(desqview)) return 1;

    return marl::run_on_terminal("marlset", desqview,
                                 [&](marl::Console& con) { marlset.run(con); });
}
