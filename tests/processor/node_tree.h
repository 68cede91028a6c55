// A node's directory tree for end-to-end runs of marlock, built with the project's own writers,
// and a way to run the real binary in it.
//
// Layout under a fresh temporary root, mapped as drive C: (so every path in the output reads the
// same whatever the temporary directory is called):
//   C:\CFG             the working directory: DIR.TIC, NODES.TIC, AREAS.TIC, DUPES, HOLD
//   C:\IVR\CONFIG.IVR  the host configuration (IVR=C:\IVR)
//   C:\IN  inbound,  C:\MAIL  netmail,  C:\FILES\AREA1  TESTAREA's directory
// The configuration: area TESTAREA (C:\FILES\AREA1\) and NODIR (C:\MISSING\); nodes
//   slot 0 2:250/101  password SECRET  linked, receive and send
//   slot 1 2:250/102  password SECRET  linked, send only
//   slot 2 2:250/103                   not linked to any area
//   slot 3 2:250/104  no password      linked, receive
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shared/records/config_records.h"
#include "tests/support/crc_hex.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace marl::e2e {

using test::crc_hex;

// status: the exit status, or 128 + signal; out: standard output, the "Processed on" stamps
// replaced by "<time>" and the summary's seconds by "<s>"; err: standard error (the console).
using RunResult = test::ProgramRun;

class NodeTree {
public:
    NodeTree();
    ~NodeTree();
    NodeTree(const NodeTree&) = delete;
    NodeTree& operator=(const NodeTree&) = delete;

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path cfg() const { return root_ / "CFG"; }
    std::filesystem::path in() const { return root_ / "IN"; }
    std::filesystem::path mail() const { return root_ / "MAIL"; }

    std::vector<TICAREA> areas;
    NodeTable nodes{};
    TICDIR dir;
    void write_config();  // writes the three files from the members above

    // Writes the file, creating its directory when missing.
    void write(const std::filesystem::path& p, const std::string& bytes) const;
    std::string read(const std::filesystem::path& p) const;
    // Names in a directory (files and directories), sorted.
    std::vector<std::string> names(const std::filesystem::path& d) const;

    // Writes IN\<tic_name>: a TIC from 2:250/101 (password SECRET, seen by 2:250/101) that
    // announces `file` with the CRC of `payload` into `area`; and, when `with_file`, IN\<file>.
    void announce(const std::string& tic_name, const std::string& file, const std::string& payload,
                  const std::string& area = "TESTAREA", bool with_file = true) const;

    // Runs marlock in C:\CFG with IVR, MARL_DRIVES and NO_COLOR set.
    RunResult run(const std::vector<std::string>& args = {}) const;
    // That run as a program, for a test to change its directory or environment, and its run.
    test::Program program(const std::vector<std::string>& args = {}) const;
    RunResult run_program(const test::Program& program) const;
    // Starts marlock with standard output into a pipe the caller reads (and closes); returns the
    // pid, which the caller waits for.
    pid_t start(int& stdout_read_end, const std::vector<std::string>& args = {}) const;

private:

    test::TempDir root_{"mle"};  // short: netmail subjects carry host paths of the tree
};

// The console text of a run's banner.
std::string banner();
// The run's last log line with its counts ("1 accepted, 0 refused, 2 sent, 0 deferred"); the
// seconds read "<s>" in a run's output.
std::string summary(const std::string& counts);
// The summary of a run that refused one TIC with `code` and did nothing else.
std::string refusal_summary(const std::string& code);
// The bytes of a TIC from its lines, each ended by CR LF.
std::string tic(const std::vector<std::string>& lines);

}  // namespace marl::e2e
