// A node's directory tree for runs of the real marlock that follow accepted files to their place,
// into the host file base or FILES.BBS, out to the downlinks and through the orphan clean-up.
//
// Under /tmp/pl-XXXXXX, mapped as drive C: (short names keep the netmail subjects, which carry
// host paths, within their 71 characters):
//   C:\C\  the working directory: DIR.TIC, NODES.TIC, AREAS.TIC, CONFIG.IVR, DUPES and HOLD
//   C:\I\  inbound      C:\M\  netmail      C:\V\  host file base (AREA2\) and FFIDX.BBS
//   C:\A\  area NASA, tied to host area 123 (file path 4)
//   C:\B\  area LOCAL, FILES.BBS only
// Drive D: maps to a second temporary directory, on another file system when /dev/shm is one.
//
// Node slots, all linked to both areas; own address 2:250/999 except towards slot 3:
//   0 2:250/100 UPLINK   receive, send (the sender; lists itself in Seenby)
//   1 2:250/101 CRASHPW  send, crash, direct
//   2 2:250/102 HOLDPW   send, hold
//   3 2:250/103 DIRPW    send, direct; own address 1:100/5
//   4 2:250/104 NOSEND   receive only
//   5 2:250/105 SEEN     send, but named in the TIC's Seenby lines
#pragma once

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shared/records/config_records.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl::placement_e2e {

using test::names_in;
using test::read_file;
using test::write_file;

// out: standard output, the processing log; err: standard error, the console.
using RunResult = test::ProgramRun;

class PlacementNode {
    test::TempDir root_dir_{"pl"};
    test::TempDir second_dir_;

public:
    PlacementNode();
    ~PlacementNode();
    PlacementNode(const PlacementNode&) = delete;
    PlacementNode& operator=(const PlacementNode&) = delete;

    const std::filesystem::path root = root_dir_.path();      // drive C:
    const std::filesystem::path second = second_dir_.path();  // drive D:
    const bool second_is_other_fs;
    std::filesystem::path dir(std::string_view name) const { return root / name; }

    std::vector<TICAREA> areas;
    NodeTable nodes{};
    TICDIR tic_dir;
    void write_config() const;

    // Writes `data` as inbound file `name` with the given modification time and a TIC for it.
    void receive(const std::string& area, const std::string& name, const std::string& data,
                 const std::string& desc, std::time_t mtime,
                 const std::string& tic_name = "IN000001.TIC") const;

    // A run of marlock with `args` (none: a plain run).
    RunResult run(const std::vector<std::string>& args = {}) const;
    // The same run with marlock started by another program: `wrapper` is that program's path and
    // its arguments, which marlock's path and arguments follow (strace, say).
    RunResult run_wrapped(const std::vector<std::string>& wrapper,
                          const std::vector<std::string>& args = {}) const;

    // Every file below the node's directories, path relative to the root -> contents.
    std::map<std::string, std::string> snapshot() const;
};

// The path of strace, or empty when it is not installed.
std::string strace_path();

// A node whose one TIC (FOO.ZIP of area NASA) was claimed and then deferred, its file's move
// stopped by a directory in the way: WORK holds 00000001.JOB with its claim and steps. The
// obstacle is gone, so the next run can finish it. Returns the WORK directory.
std::filesystem::path leave_a_claim(const PlacementNode& node);

}  // namespace marl::placement_e2e
