// One run of the TIC processor: the processing context. Members carry the run's state under the
// names the rest of the system uses for it (TicDir, TicNode, TicArea, AreaNodes, tickout, ...);
// member functions are the run's steps. Nothing here is global, so tests can run several
// processors side by side over different directory trees.
//
// The run is a queue: a TIC that passes its checks is claimed (its work journal, tic_job.h)
// before the first write it causes, every step is done so that a later run can tell whether it
// was done, and the TIC is deleted only once all of them are done and flushed to disk, per batch
// of TICs (tic_queue.cpp). A run first finishes the work that a killed run left claimed.
//
// run() returns the exit status: 0 for a run that completed (rejected TICs included, and TICs
// left to wait for their files) and for the refusal when another run holds the lock; 1 for a run
// that a fatal failure ended (no host configuration, a configuration file that cannot be opened,
// no memory); 2 for a run that a fault left work for the next one (a write that failed: its TIC
// stays claimed; a TIC that cannot be read); with --dry-run, 0 when every TIC would be accepted
// and 3 when some would be refused. Every end of a run that took the lock removes it (a dry run
// takes none).
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "processor/console_writer.h"
#include "processor/forward_in_flight.h"
#include "processor/inbound_owners.h"
#include "processor/regular_file.h"
#include "processor/run_environment.h"
#include "processor/run_lock.h"
#include "processor/run_log.h"
#include "processor/tic_job.h"
#include "shared/dos/file_system_sync.h"
#include "shared/dos/desqview.h"
#include "shared/dos/worker_pool.h"
#include "shared/records/config_records.h"
#include "shared/records/dupe_database.h"
#include "shared/records/node_directories.h"
#include "shared/records/node_settings.h"
#include "shared/records/outbound_directories.h"
#include "shared/records/tic_record.h"

namespace marl {

struct CommandLine;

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
    ReservedName,  // BDE: a name the area keeps for its own files (FILES.BBS, a hidden name)
    NotRegularFile,  // BDE: the named file is a link, a pipe or a device, not a file itself
    NotInboundsAlone,  // BDE: it has other names, or an owner the inbound does not accept
    ReplacedAfterCheck,  // BDE: another file took its name between its check and its move
    BadCrc,        // BCR
    BadSize,       // BCR: a Size line that is not the file's size
    TooLarge,      // BSZ: larger than kMaxTicBytes, not read
    TooLargeToList,  // BSZ: a file larger than the host file base can list
    Unreadable,    // BRD: could not be read for unreadable_tic_hours
    NotForUs,      // BTO: its To line names an address that is none of this node's
};

// The exit status of a dry run in which some TIC would be refused.
inline constexpr int kDryRunRefusals = 3;

class TicProcessor {
public:
    explicit TicProcessor(RunEnvironment env);

    int run();

    // ---- start-up and end (run_sequence.cpp) ----
    // The run after the command line is read and the log is in place: the lock, the
    // configuration, the TICs, the clean-ups; gives the exit status.
    int run_locked(const CommandLine& cl);
    // Reads marlock.toml, the host configuration and the three configuration files, all under
    // one shared lock on the configuration directory (which marlcfg holds exclusively while it
    // replaces them), so they are all of one configuration; false after reporting a fatal
    // failure, or when the lock could not be had (the run's work is then deferred).
    bool read_configuration();
    // marlock.toml of the configuration directory, and what it asks of the areas
    // (node_settings_check.cpp).
    bool read_settings();
    std::string settings_file() const;
    bool areas_fit_settings();
    bool read_host_config();
    bool read_config_files();
    // The inbound directory is neither HOLD nor an area's directory, and whose files it takes
    // (inbound_startup.cpp); false after reporting a fatal failure.
    bool inbound_stands_apart();
    bool resolve_inbound_owners();
    bool compute_newmsg();
    void end_tic();

    // ---- before the scan: refused TICs given their .TIC name back (retoss.cpp) ----
    void retoss(const std::vector<std::string>& codes);
    // Gives one refused TIC (its inbound path) its .TIC name back, unless that name is taken;
    // says so on a Retoss line, with `why` after the new name when given.
    void give_back(const std::string& refused, std::string_view why = {});
    // A BDE TIC refused less than bde_grace_hours ago whose file has arrived since is given its
    // name back (grace_period.cpp).
    void take_back_arrived();

    // ---- the per-TIC loop (process_tics.cpp) ----
    void process_tics();
    void process_one(const std::string& name);
    void parse_tic(std::span<const std::uint8_t> bytes);
    // A TIC that cannot be read: said on the log and deferred, or refused with BRD once it has
    // been in the inbound for unreadable_tic_hours.
    void unreadable_tic(const Status& why);

    // ---- the checks: each returns 0 to go on, 1 when it has rejected the TIC ----
    int test_to();             // tic_checks.cpp
    int match_area();
    int test_dir();
    int test_dup();            // dupe_checks.cpp
    void get_nodes();          // tic_checks.cpp
    int test_from_rec_pass();
    // A file that a TIC before this one holds (file_holds.cpp): 1 after its rejection when that
    // TIC has taken it, or after its Deferred line while it waits in the inbound directory.
    int test_file_held();
    // The file of `tic` is held by it, unless an earlier TIC holds it; `taken`: moved (or, in a
    // dry run, to be moved) into its area.
    void hold_file(std::string_view file_name, const std::string& tic, bool taken);
    int test_file_crc();
    // The file's size against the TIC's Size line and what the area's listing can hold
    // (size_checks.cpp).
    int test_file_size(File& file);
    // The announced file at `path` opened and checked as test_file_crc does (a regular file of
    // the inbound's alone, with the TIC's CRC): the open file, or why it is refused.
    struct FileCheck {
        std::optional<File> file;
        Rejection why = Rejection::NoFile;
        std::string cause;  // the line that says more, or nothing
        int error = 0;      // the open's or read's error code (ENOENT: no such file)
    };
    FileCheck check_announced_file(std::string_view path);
    // A TIC whose file is missing and that arrived less than the grace period of marlock.toml
    // ago: true after its Deferred line, when it is to be left as it is (grace_period.cpp). It
    // waits, and its run still ends with status 0.
    bool waiting_for_file();

    // ---- --dry-run: the verdict on a TIC that passed every check (dry_run.cpp) ----
    void report_would_accept();
    // The TICs an earlier run left claimed, which a run would finish first: named on the log and
    // left out of the scan; and a torn tail or a damaged journal, as a run would handle it.
    void note_claimed_work();
    bool would_have_added(std::string_view area, const DupeRecord& record) const;
    // The place where the area's files are listed: FILES.BBS or the host's file base.
    std::string listing_place() const;

    // Removes the temporary files of killed runs, an hour old, from the directories a run
    // writes (leftovers.cpp).
    void sweep_leftovers();

    // ---- the queue (tic_queue.cpp) ----
    // The names of the journal files in WORK; nothing after a fatal failure to search it.
    std::optional<std::vector<std::string>> find_journals();
    // Finishes every claim an earlier run left, before the scan.
    void finish_claimed();
    // A path's host form for the reports, or the path itself when it has none.
    std::string host_text(const std::string& path);
    // Finishes one claim an earlier run left.
    void finish_left(TicJob& job);
    // Claims the current TIC (its journal holds `bytes`) and does its work; false when it could
    // not be claimed (deferred).
    bool claim_and_work(std::string bytes);
    // Does every step the job does not mark done; a finished job joins the batch to acknowledge.
    void work(TicJob& job);
    // The end of a job's work: kept claimed when a step was deferred, else into the batch.
    void finish_work(TicJob job, bool job_deferred);
    // Starts flushing the batch's writes to disk; the TICs of the batch before, now on disk, are
    // deleted (their claims marked done), and the journal files whose claims were all done by
    // the sync before. `last`: until nothing is left.
    void acknowledge(bool last);
    bool delete_tic(TicJob& job);
    // Whether the inbound TIC of the job is still the one it claimed: a job of this run knows
    // the claimed file (device, inode and size), one an earlier run left knows its bytes. A TIC
    // of the same name written since is not touched.
    bool tic_still_claimed(const TicJob& job);
    // A job whose file was refused at its move: its TIC (when it is still the claimed one) is
    // refused too, and the claim is done.
    void refuse_claimed(TicJob job, Rejection why, std::string_view cause);
    void note_run_dirs();
    void note_written(std::string_view dir);
    // Leaves the current TIC's work for the next run: the reason on the log and the console.
    void defer(std::string_view reason);

    // ---- the steps of the accepted path, each done unless the job marks it, and the orphan
    // clean-up (accept_hooks.cpp); a step returns false when it was deferred ----
    enum class MoveOutcome { Moved, Deferred, Refused };
    // Moves the file into the area's directory; Refused (after rejecting the TIC's claim, see
    // refuse_claimed) when the file is not the one checked or fails the checks again.
    MoveOutcome move_file();
    bool write_data();   // enters the file in the host file base or FILES.BBS
    bool add_dupe();     // appends dupstr to the area's duplicate database
    // On an area whose Replaces lines are applied (replaces.cpp): removes the files the TIC's
    // Replaces names, and their FILES.BBS entries, once the new file is stored and listed.
    bool apply_replaces();
    // Forwards the file to the area's other nodes: starts the dispatch of the job, which
    // finish_in_flight completes (all forwards in flight, in order): at once without the pool,
    // else when more are in flight than kForwardsInFlight, or at the end of a batch.
    void start_forwarding(TicJob&& job);
    void finish_in_flight();
    void del_old_tics(); // end of run, before dup_len_chk: deletes orphaned outbound TICs

    // ---- end of run (dupe_checks.cpp) ----
    void dup_len_chk();

    // Reports the rejection (its two lines on standard output, after a line with `cause` when
    // given) and renames the current TIC (tempstr) to its code; a rename that fails is said on a
    // line of its own, and leaves the run's work deferred (bad_tic.cpp).
    void reject(Rejection why, std::string_view cause = {});
    std::string bad_tic_name(std::string_view code) const;

    // ---- the context ----
    RunEnvironment env;
    ConsoleWriter console;
    Desqview dv;
    RunLock lock;

    std::int16_t node = 1;
    std::int64_t started_ns = 0;  // the lock's stamp: the run's start (ns since 1970)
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
    // The current TIC's file as test_file_crc opened and checked it, for the move; and the
    // TIC's own file as it was read, for its deletion.
    std::optional<File> checked_file;
    std::optional<FileIdentity> tic_file;
    // The refusal that move_file found, for work() to carry out.
    Rejection move_refusal = Rejection::NoFile;
    std::string move_refusal_cause;
    InboundOwners inbound_owners;  // whose files the inbound accepts (marlock.toml)
    DupeRecord dupstr{};
    DupeCache dupes;
    std::unordered_set<std::string> area_dirs_found;  // area directories test_dir has found
    // HOLD and the netmail directory, opened once for the run's dispatches, and what they wrote.
    OutboundDirectories outbound;
    // The outbound writers: settings.effective_workers() threads (marlock.toml's [run] workers),
    // made at the first dispatch; 1 writes everything in the run's own thread.
    std::unique_ptr<WorkerPool> pool;

    NodeSettings settings;  // marlock.toml
    // The directories the configuration names: what the pending list and the work journals may
    // name (node_directories), set once the configuration is read.
    PathRoots known_directories;
    RunLog run_log;         // the outcome lines and the summary
    bool dry_run = false;   // --dry-run: check and report, change nothing
    std::optional<std::vector<std::string>> retoss_codes;  // --retoss
    // --dry-run: the duplicate records the TICs before this one would have added.
    std::vector<std::pair<std::string, DupeRecord>> dry_run_dupes;
    TicJob* job = nullptr;             // the claimed TIC being worked on
    std::vector<TicJob> finished;      // done, waiting to be acknowledged
    std::vector<TicJob> syncing_;      // their writes are being flushed to disk
    // Every journal file of the run (the earlier runs' it finishes, and its own), the one new
    // claims go into, the number its next file is named after, and the files whose claims were
    // all done before the running sync started: they go once it ends.
    std::vector<std::shared_ptr<JournalFile>> journals_;
    std::shared_ptr<JournalFile> journal_;
    std::uint32_t journal_number_ = 1;
    std::vector<std::shared_ptr<JournalFile>> journals_gone_;
    FileSystemSync touched;            // the directories the batch wrote into
    // The host paths of the directories the flow lines went to, by the path texts that led there.
    std::unordered_map<std::string, std::string> flow_dir_hosts_;
    std::unordered_set<std::string> claimed;  // inbound TIC names (upper case) still claimed
    // The announced files (upper-case names) that a TIC of the run holds: one that passed every
    // check, or a claim an earlier run left (file_holds.cpp).
    struct FileHold {
        std::string tic;     // its path
        bool taken = false;  // the file is in the TIC's area
    };
    std::unordered_map<std::string, FileHold> held_files;
    // The TIC names the netmail messages carry, read once when a resumed job needs them.
    std::optional<TicNameSet> netmail_names;

    // Forwards whose files the pool is writing, oldest first (declared after the pool, so that
    // they go before it), and the streams' own buffers while their output is held.
    static constexpr std::size_t kForwardsInFlight = 4;
    std::deque<std::unique_ptr<ForwardInFlight>> in_flight_;
    std::streambuf* real_log_ = nullptr;
    std::streambuf* real_console_ = nullptr;
    void hold_output(ForwardInFlight& flight);
    void release_output();
    void finish_oldest_in_flight();
    // Gives the streams their buffers back and waits for every forward's files, reporting none
    // (the jobs stay claimed for the next run).
    void drop_in_flight();
    ~TicProcessor();

private:
    // Fatal failure: the message on standard output; the lock is released by run().
    void fatal(std::string_view message);
    // Tells the signal handler, then removes the run lock; doing nothing when it is not held.
    void release_lock();
    bool failed_ = false;
    bool deferred_ = false;      // some work is left for the next run
    bool job_deferred_ = false;  // the current job's
    bool work_dir_made_ = false;
    std::vector<std::string> run_dirs_;             // host directories the batch sync covers
    std::unordered_set<std::string> written_dirs_;  // their path texts, as note_written saw them
};

}  // namespace marl
