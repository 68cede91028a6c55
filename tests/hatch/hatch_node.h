// A node's tree for end-to-end runs of marlpost, built with the project's own writers, with the
// real program run in it (`marlpost hatch ...`) and the form's F6 scripted in this process on
// the same tree, so that the two can be compared file for file.
//
// Layout under a fresh short temporary root (netmail subjects carry host paths):
//   DIR.TIC NODES.TIC AREAS.TIC DUPES/ HOLD/   the configuration directory
//   M/   the netmail directory, holding an older 41.MSG
//   F/   the areas' directory (F\ in AREAS.TIC)
// Own address 2:250/999 (1:100/5 towards zone 1). Nodes, by slot:
//   0 2:250/101   1 2:250/102   2 2:250/103   3 2:250/104   4 2:250/101.3 (a point)
//   5 1:100/7 (another zone)    6 2:250/105
// Areas: MIXED  0 send crash direct, 1 send hold, 2 receive only, 3 send, 6 send direct
//        POINT  4 send, 3 send hold       ZONE  5 send, 0 send       EMPTY  2 receive only
#pragma once

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shared/records/config_records.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace marl::e2e {

// Every entry under a directory: relative path -> contents ("<dir>" for a directory).
using Snapshot = std::map<std::string, std::string>;

class HatchNode {
public:
    HatchNode();
    HatchNode(const HatchNode&) = delete;
    HatchNode& operator=(const HatchNode&) = delete;

    const std::filesystem::path& root() const { return root_.path(); }

    // Empties the root and lays the tree out again: the configuration from the members below,
    // DUPES, HOLD, M/41.MSG and the files of `files`.
    void reset();
    void write(const std::filesystem::path& relative, const std::string& bytes) const;
    std::string read(const std::filesystem::path& relative) const;
    Snapshot snapshot() const;

    // Runs the real marlpost with `args`, in `cwd` (the root when empty), with a bare
    // environment (TZ=EST5, no terminal, standard input from /dev/null). `as_nobody`: under
    // the uid and gid 65534, for files that root could read whatever their mode.
    test::ProgramRun run(const std::vector<std::string>& args, std::filesystem::path cwd = {},
                         bool as_nobody = false) const;

    // The form in this process on the same tree: F1 the area, F3 the file name typed after the
    // area's directory, F4 the description, F5 the replaced name, F6, F7. The clock stands at
    // `curtime` in the zone EST. Returns the form's log (the lines the command line prints).
    std::string form_hatch(std::time_t curtime, const std::string& area, const std::string& name,
                           const std::string& desc, const std::string& replaces) const;

    TICDIR dir;
    NodeTable nodes{};
    std::vector<TICAREA> areas;
    std::map<std::string, std::string> files;  // relative path -> contents, laid out by reset()

private:
    test::TempDir root_{"mh"};
};

// The differences between two snapshots, one line per path ("" when they are equal), so that a
// failing comparison names the files rather than printing whole trees.
std::string differences(const Snapshot& expected, const Snapshot& actual);

// The start-up time of a run, read from the Path line of a TIC it wrote.
std::time_t path_time(const std::string& tic);

// The snapshot with every TIC name the run's "Sent" lines name replaced, in file names and
// contents, by "TIC1", "TIC2"... in the order of the lines; the TIC names are drawn at random.
Snapshot with_tic_names_numbered(const Snapshot& snapshot, const std::string& sent_lines);

}  // namespace marl::e2e
