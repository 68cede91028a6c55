// The run: the lock, the host configuration, the three configuration files, the next netmail
// number, every inbound TIC, the end-of-run clean-ups and the release of the lock.
#include <array>
#include <cerrno>
#include <new>

#include "processor/command_line.h"
#include "processor/log_file.h"
#include "shared/records/outbound_directories.h"
#include "processor/tic_processor.h"
#include "shared/dos/node_lock.h"
#include "shared/records/config_files.h"
#include "shared/records/host_lookup.h"
#include "shared/records/host_records.h"
#include "shared/records/bso_outbound.h"
#include "shared/records/node_settings.h"

namespace marl {

TicProcessor::TicProcessor(RunEnvironment e)
    : env(std::move(e)), console(env.console, env.console_colour), lock(env.fs), dupes(env.fs),
      run_log(env.log) {}

void TicProcessor::fatal(std::string_view message) {
    env.log << message;
    env.log.flush();
    failed_ = true;
}

int TicProcessor::run() {
    const CommandLine cl = parse_command_line(env.args);
    if (cl.action == CommandLine::Action::Help) {
        env.log << usage_text();
        return 0;
    }
    if (cl.action == CommandLine::Action::Version) {
        env.log << version_text();
        return 0;
    }
    if (cl.action == CommandLine::Action::Error) {
        env.console << "marlock: " << cl.error << "\nTry 'marlock --help'.\n";
        return 1;
    }
    std::optional<LogFileRedirect> log_file;
    if (!cl.log_file.empty()) {
        Result<int> fd = AppendLineBuffer::open_for_append(cl.log_file);
        if (!fd) {
            env.console << fd.status().message() << "\n";
            return 1;
        }
        log_file.emplace(env.log, *fd);
    }
    const int status = run_locked(cl);
    // A log that lost lines (a full file system) is no completed run: nobody could see what it
    // did. The run's work is done and safe; the status asks for the log to be seen to.
    if (log_file && !log_file->all_written() && status != 1) {
        env.console << "marlock: "
                    << Status::from_errno("the log " + cl.log_file + " could not be written",
                                          log_file->error())
                           .message()
                    << "; the run's lines are lost, the run is left for later\n";
        env.console.flush();
        return 2;
    }
    return status;
}

int TicProcessor::run_locked(const CommandLine& cl) {
    dry_run = cl.dry_run;
    retoss_codes = cl.retoss;

    if (dv.dv_get_version() != 0) dv.dv_conio();

    // A dry run changes nothing, the run lock included: it only reads.
    if (!dry_run) {
        Result<RunLock::Outcome> taken = lock.take();
        if (!taken) {
            env.log << "Unable to take the run lock " << kRunLockFile << ": "
                    << taken.status().message() << "\n";
            return 1;
        }
        if (*taken == RunLock::Outcome::HeldElsewhere) {
            console.text("\r\n");
            console.heading(" Marlock already in use, exiting.\r\n");
            run_log.deferred(env.fs.cwd() + "/" + std::string(kRunLockFile),
                             "another run holds it; nothing done");
            return 0;
        }
        if (env.lock_held) env.lock_held(lock.host_path());
        started_ns = lock.stamp_ns();
    }

    bool scanned = false;
    try {
        node = cl.line;
        if (env.console_is_terminal) console.clear_screen();
        console.text("\r\n");
        console.heading(" Marlock: Tick Processor v2.03\r\n");
        console.heading(" Native Linux edition, run unattended\r\n");
        console.heading(" An Ivora Utility\r\n");

        if (read_configuration() && compute_newmsg()) {
            scanned = true;
            // Lines for nodes that were busy in an earlier run go first.
            if (!dry_run) {
                drain_pending(env.fs, settings, DispatchForm::Forwarding, env.log, outbound.busy,
                              &known_directories);
            }
            process_tics();
        }
        // A forward the pool is still writing (process_tics finishes its own; this covers a
        // loop that a failure ended).
        finish_in_flight();
        if (!failed_ && !dry_run) {
            areas = {};  // the area table is not needed past the TIC loop
            del_old_tics();
            dup_len_chk();
        }
        if (!dry_run) acknowledge(true);  // the TICs go once their work is on disk
        if (!failed_) end_tic();
    } catch (const std::bad_alloc&) {
        drop_in_flight();  // waits for the files; the streams get their buffers back
        fatal("Not enough memory!\n");
    }
    if (scanned) run_log.summary(dry_run ? "dry run, nothing changed: " : "");
    release_lock();
    if (failed_) return 1;
    if (dry_run) return run_log.refused_count() > 0 ? kDryRunRefusals : 0;
    return deferred_ ? 2 : 0;
}

bool TicProcessor::read_host_config() {
    HostLookup lookup(env.fs, env.env);
    if (settings.without_bbs()) return true;  // no host file base: every area uses FILES.BBS
    const std::optional<std::string> path = lookup.findc1(node);
    if (!path) {
        fatal("Unable to find Ivr Config files.\n" +
              host_files_not_found_detail(env.fs, env.env, lookup.findc1_candidates(node),
                                          settings_file()));
        return false;
    }
    // The record is only read, so the file is opened for reading: a host configuration that the
    // BBS keeps read-only for other users works too. A failed open is tried 11 times in all.
    std::array<std::uint8_t, ConfigRecord::kSize> record{};
    bool read = false;
    Status why;
    for (int attempt = 0; attempt < 11 && !read; ++attempt) {
        Result<File> file = env.fs.open(*path, OpenMode::Read);
        if (!file) {
            why = file.status();
            continue;
        }
        record.fill(0);
        Result<std::size_t> got = file->read(record);
        read = got.is_ok();  // a short record reads as if the rest were zero
        if (!read) why = got.status();
    }
    if (!read) {
        fatal("Unable to open CONFIG.*\n" + open_failure_detail(why) + "\n");
        return false;
    }
    const ConfigRecord config = ConfigRecord::decode(record);
    filepath = config.FilePath;
    fastidx = config.FastIndexPath;
    return true;
}

bool TicProcessor::read_configuration() {
    Result<NodeLock> one_configuration =
        NodeLock::take(env.fs.cwd(), kConfigLock, NodeLock::Mode::Shared, env.clock,
                       std::chrono::seconds(30), configuration_busy(env.fs.cwd()));
    if (!one_configuration) {
        env.log << "Unable to read the configuration: " << one_configuration.status().message()
                << "; no TIC processed, the run is left for later\n";
        deferred_ = true;
        return false;
    }
    return read_settings() && read_host_config() && read_config_files();
}

bool TicProcessor::read_config_files() {
    Result<TICDIR> dir = read_dir_tic(env.fs, kDirFile);
    if (!dir) {
        fatal("Unable to open DIR.TIC\n" + config_file_failure_detail(env.fs, dir.status()));
        return false;
    }
    TicDir = *dir;
    Result<NodeTable> nodes = read_nodes_tic(env.fs, kNodesFile);
    if (!nodes) {
        fatal("Unable to open NODES.TIC\n" + config_file_failure_detail(env.fs, nodes.status()));
        return false;
    }
    TicNode = *nodes;
    Result<std::vector<TICAREA>> read = read_areas_tic(env.fs, kAreasFile);
    if (!read) {
        fatal("Unable to open AREAS.TIC\n" + config_file_failure_detail(env.fs, read.status()));
        return false;
    }
    areas = std::move(*read);
    if (areas.size() > 65535) areas.resize(65535);  // the area count is a 16-bit number
    maxareas = static_cast<std::uint16_t>(areas.size());
    known_directories = node_directories(env.fs, TicDir, areas, settings);
    return areas_fit_settings() && inbound_stands_apart() && resolve_inbound_owners();
}

bool TicProcessor::compute_newmsg() {
    const std::string mail(TicDir.mail.str());
    // One listing by entry type (no stat per message); the directory stays open for the run's
    // messages. A netmail directory that does not exist holds no message: numbering starts at 1.
    Result<Directory> dir = env.fs.open_directory(mail.empty() ? std::string(".") : mail);
    if (!dir) {
        const int err = dir.status().error_code();
        if (err == ENOENT || err == ENOTDIR) {
            newmsg = 1;
            return true;
        }
        fatal("Unable to search " + mail + ": " + dir.status().message() + "\n");
        return false;
    }
    Result<MessageNumbers> numbers = scan_message_numbers(*dir);
    if (!numbers) {
        // Messages could be neither numbered nor written: a configuration fault, say which.
        fatal("Unable to search " + mail + ": " + numbers.status().message() + "\n");
        return false;
    }
    newmsg = numbers->next;
    outbound.mail = std::move(*dir);
    outbound.taken_numbers = std::move(numbers->taken);
    return true;
}

void TicProcessor::end_tic() {
    console.heading(" Thankyou for using Marlock.\r\n");
    release_lock();
}

void TicProcessor::release_lock() {
    if (!lock.held()) return;
    if (env.lock_held) env.lock_held({});
    if (Status released = lock.release(); !released) {
        env.log << "Unable to remove " << kRunLockFile << ": " << released.message() << "\n";
    }
}

}  // namespace marl
