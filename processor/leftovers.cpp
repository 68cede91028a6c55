// The start of a run, under the run lock: temporary files that a killed run (of either program)
// left in the directories they write are removed once they are an hour old, and the log names
// each one.
#include <set>

#include "processor/tic_processor.h"
#include "shared/dos/leftover_sweep.h"
#include "shared/records/dupe_database.h"

namespace marl {

namespace {

constexpr std::time_t kLeftoverAge = 3600;

}  // namespace

void TicProcessor::sweep_leftovers() {
    std::set<std::string> dirs;
    auto add = [&](std::string_view dir) {
        if (dir.empty()) return;
        if (Result<std::string> host = env.fs.host_path(dir); host) dirs.insert(*host);
    };
    dirs.insert(env.fs.cwd());
    for (const std::string_view d : {std::string_view("HOLD"), kDupesDir, kWorkDir}) add(d);
    add(TicDir.mail.str());
    for (const TICAREA& area : areas) add(area.move.str());

    const std::time_t before = env.clock.now() - kLeftoverAge;
    for (const std::string& dir : dirs) {
        Status first;
        Result<std::vector<std::string>> removed = marl::sweep_leftovers(dir, before, first);
        if (!removed) {
            env.log << "Unable to sweep " << dir << ": " << removed.status().message() << "\n";
            continue;
        }
        for (const std::string& path : *removed) {
            env.log << "Removed " << path << ", a temporary file left by a run that was killed\n";
        }
        if (!first) env.log << "Unable to sweep " << dir << ": " << first.message() << "\n";
    }
}

}  // namespace marl
