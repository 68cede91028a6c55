// The run: the lock, the host configuration, the three configuration files, the next netmail
// number, every inbound TIC, the end-of-run clean-ups and the release of the lock.
#include <array>
#include <new>

#include "processor/command_line.h"
#include "shared/records/netmail_number.h"
#include "processor/tic_processor.h"
#include "shared/dos/directory_lock.h"
#include "shared/records/config_files.h"
#include "shared/records/host_lookup.h"
#include "shared/records/host_records.h"
#include "shared/records/bso_outbound.h"

namespace marl {

TicProcessor::TicProcessor(RunEnvironment e)
    : env(std::move(e)), console(env.console, env.console_colour), lock(env.fs), dupes(env.fs) {}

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

    if (dv.dv_get_version() != 0) dv.dv_conio();

    Result<RunLock::Outcome> taken = lock.take();
    if (!taken) {
        env.log << "Unable to take the run lock " << kRunLockFile << ": "
                << taken.status().message() << "\n";
        return 1;
    }
    if (*taken == RunLock::Outcome::HeldElsewhere) {
        console.text("\r\n");
        console.heading(" Marlock already in use, exiting.\r\n");
        return 0;
    }
    if (env.lock_held) env.lock_held(lock.host_path());
    started_ns = lock.stamp_ns();

    try {
        node = cl.line;
        if (env.console_is_terminal) console.clear_screen();
        console.text("\r\n");
        console.heading(" Marlock: Tick Processor v2.03\r\n");
        console.heading(" Native Linux edition, run unattended\r\n");
        console.heading(" An Ivora Utility\r\n");

        if (read_settings() && read_host_config() && read_config_files() && compute_newmsg()) {
            // Lines for nodes that were busy in an earlier run go first.
            drain_pending(env.fs, settings, DispatchForm::Forwarding, env.log);
            process_tics();
        }
        if (!failed_) {
            areas = {};  // the area table is not needed past the TIC loop
            del_old_tics();
            dup_len_chk();
        }
        acknowledge(true);  // the TICs go once their work is on disk
        if (!failed_) end_tic();
    } catch (const std::bad_alloc&) {
        fatal("Not enough memory!\n");
    }
    release_lock();
    if (failed_) return 1;
    return deferred_ ? 2 : 0;
}

bool TicProcessor::read_settings() {
    Result<NodeSettings> read = read_node_settings(env.fs.cwd());
    if (!read) {
        fatal(read.status().message() + "\n");
        return false;
    }
    settings = *read;
    return true;
}

bool TicProcessor::read_host_config() {
    HostLookup lookup(env.fs, env.env);
    const std::optional<std::string> path = lookup.findc1(node);
    if (!path) {
        fatal("Unable to find Ivr Config files.\n");
        return false;
    }
    // The record is only read, so the file is opened for reading: a host configuration that the
    // BBS keeps read-only for other users works too. A failed open is tried 11 times in all.
    std::array<std::uint8_t, ConfigRecord::kSize> record{};
    bool read = false;
    for (int attempt = 0; attempt < 11 && !read; ++attempt) {
        Result<File> file = env.fs.open(*path, OpenMode::Read);
        if (!file) continue;
        record.fill(0);
        Result<std::size_t> got = file->read(record);
        read = got.is_ok();  // a short record reads as if the rest were zero
    }
    if (!read) {
        fatal("Unable to open CONFIG.*\n\n");
        return false;
    }
    const ConfigRecord config = ConfigRecord::decode(record);
    filepath = config.FilePath;
    fastidx = config.FastIndexPath;
    return true;
}

bool TicProcessor::read_config_files() {
    // The three files are read under a shared lock on the configuration directory, which marlcfg
    // holds exclusively while it replaces them: a run reads them all of one configuration.
    Result<DirectoryLock> one_configuration = DirectoryLock::take(
        env.fs.cwd(), DirectoryLock::Mode::Shared, env.clock, std::chrono::seconds(30));
    if (!one_configuration) {
        env.log << "Unable to read the configuration: " << one_configuration.status().message()
                << "; no TIC processed, the run is left for later\n";
        deferred_ = true;
        return false;
    }
    Result<TICDIR> dir = read_dir_tic(env.fs, kDirFile);
    if (!dir) {
        fatal("Unable to open DIR.TIC\n");
        return false;
    }
    TicDir = *dir;
    Result<NodeTable> nodes = read_nodes_tic(env.fs, kNodesFile);
    if (!nodes) {
        fatal("Unable to open NODES.TIC\n");
        return false;
    }
    TicNode = *nodes;
    Result<std::vector<TICAREA>> read = read_areas_tic(env.fs, kAreasFile);
    if (!read) {
        fatal("Unable to open AREAS.TIC\n");
        return false;
    }
    areas = std::move(*read);
    if (areas.size() > 65535) areas.resize(65535);  // the area count is a 16-bit number
    maxareas = static_cast<std::uint16_t>(areas.size());
    return true;
}

bool TicProcessor::compute_newmsg() {
    const std::string mail(TicDir.mail.str());
    Result<std::vector<DirEntry>> found = env.fs.find(mail + "*.msg");
    if (!found) {
        // Messages could be neither numbered nor written: a configuration fault, say which.
        fatal("Unable to search " + mail + ": " + found.status().message() + "\n");
        return false;
    }
    std::vector<std::string_view> names;
    names.reserve(found->size());
    for (const DirEntry& entry : *found) names.push_back(entry.name);
    newmsg = next_message_number(names);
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
