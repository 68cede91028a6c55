// One run of the TIC processor: the processing context. Members carry the run's state under the
// names the rest of the system uses for it (TicDir, TicNode, TicArea, AreaNodes, tickout, ...);
// member functions are the run's steps. Nothing here is global, so tests can run several
// processors side by side over different directory trees.
//
// run() returns the exit status: 0 for a run that completed (rejected TICs included) and for the
// refusal when another run holds the lock; 1 for a run that a fatal failure ended (no host
// configuration, a configuration file that cannot be opened, no memory). Every end of a run that
// took the lock removes it.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processor/console_writer.h"
#include "processor/run_environment.h"
#include "processor/run_lock.h"
#include "shared/dos/desqview.h"
#include "shared/records/config_records.h"
#include "shared/records/dupe_database.h"
#include "shared/records/node_settings.h"
#include "shared/records/tic_record.h"

namespace marl {

// Why a TIC is refused; each has its code (the TIC's new extension) and its two report lines.
enum class Rejection {
    UnknownArea,   // BAR
    UnknownDir,    // BDR
    Duplicate,     // BDP
    UnknownNode,   // BND
    SendOnly,      // BRC
    BadPassword,   // BPW
    NoFile,        // BDE
    UnsafeName,    // BDE: a file name that could reach outside the inbound directory
    NotRegularFile,  // BDE: the named file is a link, a pipe or a device, not a file itself
    BadCrc,        // BCR
    TooLarge,      // BSZ: larger than kMaxTicBytes, not read
};

class TicProcessor {
public:
    explicit TicProcessor(RunEnvironment env);

    int run();

    // ---- start-up and end (run_sequence.cpp) ----
    // Reads the host configuration and the three configuration files; false after reporting a
    // fatal failure.
    bool read_host_config();
    bool read_config_files();
    // marlock.toml of the working directory; a fault in it is fatal, named by line and key.
    bool read_settings();
    bool compute_newmsg();
    void end_tic();

    // ---- the per-TIC loop (process_tics.cpp) ----
    void process_tics();
    void process_one(const std::string& name);
    void parse_tic(std::span<const std::uint8_t> bytes);

    // ---- the checks: each returns 0 to go on, 1 when it has rejected the TIC ----
    int match_area();          // tic_checks.cpp
    int test_dir();
    int test_dup();            // dupe_checks.cpp
    void get_nodes();          // tic_checks.cpp
    int test_from_rec_pass();
    int test_file_crc();

    // ---- the accepted path and the orphan clean-up (accept_hooks.cpp) ----
    void move_file();    // moves the file into the area's directory, deletes the TIC
    void write_data();   // enters the file in the host file base or FILES.BBS
    void add_dupe();     // appends dupstr to the area's duplicate database
    void test_n_send();  // forwards the file to the area's other nodes
    void del_old_tics(); // end of run, before dup_len_chk: deletes orphaned outbound TICs

    // ---- end of run (dupe_checks.cpp) ----
    void dup_len_chk();

    // Reports the rejection (its two lines on standard output) and renames the current TIC
    // (tempstr) to its code (bad_tic.cpp).
    void reject(Rejection why);
    std::string bad_tic_name(std::string_view code) const;

    // ---- the context ----
    RunEnvironment env;
    ConsoleWriter console;
    Desqview dv;
    RunLock lock;

    std::int16_t node = 1;
    NodeSettings settings;  // marlock.toml (defaults without it)
    std::string filepath, fastidx;
    TICDIR TicDir;
    NodeTable TicNode{};
    std::vector<TICAREA> areas;  // AREAS.TIC, read once for the run
    std::uint16_t maxareas = 0;
    std::uint32_t newmsg = 1;

    TicRecord tickout;
    TICAREA TicArea;
    std::vector<AREANODE> AreaNodes;  // every link of the area, up to 128
    std::size_t cnt2 = 0;
    std::time_t curtime = 0;
    std::tm stm{};
    std::string tempstr;  // the current TIC's path
    std::string from;     // the announced file in the inbound directory
    std::string move;     // its destination in the area's directory
    std::string dupfile;
    DupeRecord dupstr{};
    DupeCache dupes;

private:
    // Fatal failure: the message on standard output; the lock is released by run().
    void fatal(std::string_view message);
    // Tells the signal handler, then removes the run lock; doing nothing when it is not held.
    void release_lock();
    bool failed_ = false;
};

}  // namespace marl
