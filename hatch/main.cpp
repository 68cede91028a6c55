// marlpost: the hatch program, run in the configuration directory.
#include <iostream>
#include <string_view>

#include "hatch/marlpost.h"
#include "shared/console/full_screen_program.h"
#include "shared/dos/clock.h"
#include "shared/dos/environment.h"
#include "shared/dos/process_fs.h"

namespace {

constexpr std::string_view kUsage =
    "usage: marlpost\n"
    "Full-screen hatch program: announces a file into a TIC area of the configuration in the\n"
    "current directory (AREAS.TIC, NODES.TIC, DIR.TIC): one TIC in HOLD and one netmail message\n"
    "per node linked to the area for sending, and a record in the area's duplicate database.\n"
    "Needs the screen file hatscrn.dat (here, or in the installed data directory).\n"
    "Drive letters in paths map to host directories through MARL_DRIVES "
    "(\"C=/srv/bbs;D=/mnt/d\").\n"
    "Keys: F1 type area, F2 pick area, F3 file, F4 description, F5 replaces, F6 send, F7 quit.\n";

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status =
            marl::handle_command_line("marlpost", kUsage, argc, argv)) {
        return *status;
    }

    marl::ProcessEnvironment env;
    marl::SystemClock clock;
    marl::Result<std::unique_ptr<marl::DosFs>> fs = marl::make_process_fs(env, clock);
    if (!fs) {
        std::cout << fs.status().message() << "\n";
        return 1;
    }
    // The outbound TIC names are drawn from it: a seed of its own for every process, so runs
    // started in the same second (and the other program beside them) draw different names.
    marl::DosRandom random(marl::fresh_random_seed());
    marl::Desqview desqview;
    marl::Marlpost marlpost(**fs, clock, random, std::cout);
    if (!marlpost.start(desqview)) return 1;

    return marl::run_on_terminal("marlpost", desqview,
                                 [&](marl::Console& con) { marlpost.run(con); });
}
