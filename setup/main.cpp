// marlset: the configuration editor, run in the configuration directory.

#include <iostream>
#include <string_view>

#include "setup/marlset.h"
#include "shared/console/full_screen_program.h"
#include "shared/dos/process_fs.h"

namespace {

constexpr std::string_view kUsage =
    "usage: marlset [--help | --version]\n"
    "Full-screen editor of the file echo configuration in the current directory: the areas\n"
    "(AREAS.TIC), the nodes (NODES.TIC) and the netmail and inbound directories (DIR.TIC).\n"
    "Needs the host BBS's CONFIG.IVR and CONSTANT.IVR (in the directory named by IVR, or here)\n"
    "and the screen file cfgscrn.dat (here, or in the installed data directory).\n"
    "Drive letters in paths map to host directories through MARL_DRIVES "
    "(\"C=/srv/bbs;D=/mnt/d\").\n"
    "Keys: F1 areas, F2 nodes, F3 directories, F4 exit; or click the labels on the top line.\n"
    "  -h, --help  print this text and exit\n"
    "  --version   print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status =
            marl::handle_command_line("marlset", kUsage, argc, argv)) {
        return *status;
    }

    marl::ProcessEnvironment env;
    marl::SystemClock clock;
    marl::Result<std::unique_ptr<marl::DosFs>> fs = marl::make_process_fs(env, clock);
    if (!fs) {
        std::cout << fs.status().message() << "\n";
        return 1;
    }
    marl::Desqview desqview;
    marl::Marlset marlset(**fs, env, std::cout);
    if (!marlset.start(desqview)) return 1;

    return marl::run_on_terminal("marlset", desqview,
                                 [&](marl::Console& con) { marlset.run(con); });
}
