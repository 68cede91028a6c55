/*
 * Moves a configuration between a parsed document and the files of a node directory. Import first
 * works out the settings text, then creates directories and host files, and only then takes the
 * exclusive lock and replaces the node's own files. Export reads those files back under the shared
 * form of the same lock. Failures come back as a Status, usually with the file or step put before
 * the message.
 */
#include "tools/marlcfg/node_configuration.h"

#include <set>

#include "shared/dos/node_lock.h"
#include "shared/records/config_files.h"
#include "tools/marlcfg/host_files.h"

namespace marl::cfg {

Status with_context(const Status& status, std::string_view what) {
    return Status::error(std::string(what) + ": " + status.message(), status.error_code());
}

namespace {

// Stops at the first failure and leaves the directories already made in place. The set makes a
// directory named by several areas be created once.
Status make_directories(DosFs& fs, const std::set<std::string>& dirs,
                        FileAccess access = FileAccess::Shared) {
    for (const auto& dir : dirs) {
        if (Status made = fs.make_directory(dir, access); !made) {
            return with_context(made, "cannot create directory " + dir);
        }
    }
    return Status::ok();
}

// The file base's group directories of the host areas the node's areas are tied to.
std::set<std::string> host_directories(const ConfigDocument& config) {
    // Needs config.host to be set; import_configuration checks that before calling. The group name
    // is appended to file_base as it stands, so file_base must already end in a separator. Areas
    // with num 0 have no host area and are passed over, and areas of the same group fold into one
    // entry.
    std::set<std::string> dirs{config.host->fast_index};
    for (const TICAREA& area : config.areas) {
        if (area.num != 0) dirs.insert(config.host->file_base + host_area_group_name(area.num));
    }
    return dirs;
}

std::set<std::string> node_directories(const ConfigDocument& config) {
    std::set<std::string> dirs{std::string(config.dir.mail.str()),
                               std::string(config.dir.file.str())};
    for (const TICAREA& area : config.areas) dirs.insert(std::string(area.move.str()));
    return dirs;
}

// The text of marlock.toml with the document's settings, or nothing when the file needs no
// change. A document without settings tables carries [host] bbs only: the other settings of a
// file already there are kept.
Result<std::optional<std::string>> settings_to_write(DosFs& fs, const ConfigDocument& config) {
    Result<NodeSettings> kept = read_node_settings(fs.cwd());
    if (!kept) return kept.status();
    // With settings tables the document's settings replace the file's as a whole; without them the
    // file's are kept. The next line takes bbs from the document in both cases, so a document
    // without tables can still change bbs and nothing else.
    NodeSettings settings = config.settings_tables ? config.settings : *kept;
    settings.bbs = config.settings.bbs;
    // Equal settings usually mean no write. The exception is settings that differ from the
    // defaults while the directory has no such file: then it is written even though nothing
    // changed.
    if (settings == *kept && (settings.is_default() || fs.exists(kNodeSettingsFileName))) {
        return std::optional<std::string>{};
    }
    return std::optional<std::string>(format_node_settings(settings));
}

}  // namespace

Status import_configuration(DosFs& fs, const ConfigDocument& config, const ImportOptions& options) {
    // Comes first, so the refusal leaves nothing behind; the uses of *config.host further down
    // depend on it.
    if (options.host_dir && !config.host) {
        return Status::error("host files requested, but the document has no [host] section");
    }
    // Checked before anything is written: a marlock.toml that cannot be read stops the import.
    Result<std::optional<std::string>> settings = settings_to_write(fs, config);
    if (!settings) return settings.status();
    if (Status made = make_directories(fs, {"DUPES", "HOLD"}, FileAccess::Private); !made) {
        return made;
    }
    // Host files and directories are handled before the node's own files, so a failure here
    // returns with the old DIR.TIC, NODES.TIC and AREAS.TIC still in place.
    if (options.host_dir) {
        if (Status written = write_host_files(fs, *options.host_dir, *config.host); !written) {
            return with_context(written, "cannot write the host files");
        }
        if (Status made = make_directories(fs, host_directories(config)); !made) return made;
    }
    if (options.make_directories) {
        if (Status made = make_directories(fs, node_directories(config)); !made) return made;
    }
    // marlock reads the three files under a shared lock on the directory: replaced under the
    // exclusive one, a run sees all of the old configuration or all of the new.
    Result<NodeLock> replacing =
        NodeLock::take(fs.cwd(), kConfigLock, NodeLock::Mode::Exclusive, fs.clock(),
                       std::chrono::seconds(60), configuration_busy(fs.cwd()));
    // `replacing` holds the lock until the function returns, so it must stay a named local that
    // outlives the last write below, marlock.toml included.
    if (!replacing) return with_context(replacing.status(), "cannot lock the node directory");
    // Each replacement is atomic by itself, not the group: if AREAS.TIC fails, DIR.TIC and
    // NODES.TIC are already the new ones. The prefix on the message tells which file it stopped
    // at.
    if (Status w = write_dir_tic(fs, kDirFile, config.dir); !w) return with_context(w, "DIR.TIC");
    if (Status w = write_nodes_tic(fs, kNodesFile, config.nodes); !w) {
        return with_context(w, "NODES.TIC");
    }
    if (Status w = write_areas_tic(fs, kAreasFile, config.areas); !w) {
        return with_context(w, "AREAS.TIC");
    }
    // The Result was checked at the top; this tests the optional inside it, which is empty when
    // marlock.toml needs no change.
    if (*settings) {
        const std::string& text = **settings;
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        if (Status w = fs.replace_file_atomically(kNodeSettingsFileName, bytes, FileAccess::Private);
            !w) {
            return with_context(w, std::string(kNodeSettingsFileName));
        }
    }
    return Status::ok();
}

Result<ConfigDocument> read_configuration(DosFs& fs, std::optional<std::string_view> host_dir) {
    Result<NodeLock> reading = NodeLock::take(fs.cwd(), kConfigLock, NodeLock::Mode::Shared,
                                              fs.clock(), std::chrono::seconds(60), configuration_busy(fs.cwd()));
    // The shared lock lasts until the return, so an import cannot replace one of the three files
    // between two reads and the result never mixes old and new.
    if (!reading) return with_context(reading.status(), "cannot lock the node directory");
    ConfigDocument config;
    auto dir = read_dir_tic(fs, kDirFile);
    if (!dir) return with_context(dir.status(), "cannot read DIR.TIC");
    auto nodes = read_nodes_tic(fs, kNodesFile);
    if (!nodes) return with_context(nodes.status(), "cannot read NODES.TIC");
    auto areas = read_areas_tic(fs, kAreasFile);
    if (!areas) return with_context(areas.status(), "cannot read AREAS.TIC");
    config.dir = *dir;
    config.nodes = *nodes;
    config.areas = std::move(*areas);
    auto settings = read_node_settings(fs.cwd());
    if (!settings) return settings.status();
    config.settings = *settings;
    // Asking for host files on a node set to run without the BBS is an error, not an empty [host]
    // section. The test has to follow the reading of the settings, which hold the answer.
    if (host_dir && config.settings.without_bbs()) {
        return Status::error("the node runs without the BBS (bbs = \"none\" in " +
                             node_settings_path(fs.cwd()) + "): it has no host files to export");
    }
    if (host_dir) {
        auto host = read_host_files(fs, *host_dir);
        if (!host) return with_context(host.status(), "cannot read the host files");
        config.host = std::move(*host);
    }
    return config;
}

}  // namespace marl::cfg
