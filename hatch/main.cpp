// marlpost: the hatch program, run in the configuration directory.
#include <iostream>
#include <string_view>

#include "hatch/marlpost.h"
#include "shared/console/terminal_backend.h"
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
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        std::cerr << "marlpost: unknown argument '" << arg << "'\n" << kUsage;
        return 2;
    }

    marl::ProcessEnvironment env;
    marl::SystemClock clock;
    marl::Result<std::unique_ptr<marl::DosFs>> fs = marl::make_process_fs(env, clock);
    if (!fs) {
        std::cout << fs.status().message() << "\n";
        return 1;
    }
    // The outbound TICs' names are drawn from a generator seeded with the time.
    marl::DosRandom random(static_cast<std::uint32_t>(clock.now()));
    marl::Desqview desqview;
    marl::Marlpost marlpost(**fs, clock, random, std::cout);
    if (!marlpost.start(desqview)) return 1;

    marl::Result<std::unique_ptr<marl::TerminalBackend>> terminal = marl::TerminalBackend::open();
    if (!terminal) {
        std::cout << "marlpost: " << terminal.status().message() << "\n";
        return 1;
    }
    {
        marl::Console con(**terminal, desqview);
        marlpost.run(con);
    }
    (*terminal)->restore();
    return 0;
}
