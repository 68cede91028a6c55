// marlset's start-up steps before the screen: host files, work directories, the three
// configuration files and the screen-image file.
#include <array>
#include <vector>

#include "setup/marlset.h"
#include "shared/records/config_files.h"
#include "shared/records/host_lookup.h"
#include "shared/records/host_records.h"
#include "shared/records/node_settings.h"

namespace marl {

Marlset::Marlset(DosFs& fs, const Environment& env, std::ostream& out, std::string data_directory)
    : fs_(fs), env_(env), out_(out), data_directory_(std::move(data_directory)) {}

Status Marlset::fail(std::string_view message) {
    out_ << message;
    out_.flush();
    std::string_view text = message;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return Status::error(std::string(text));
}

Status Marlset::start(Desqview& desqview) {
    // The working records start zeroed (member initialisers); the first record is current.
    area = 0;
    if (desqview.dv_get_version() != 0) desqview.dv_conio();

    if (Status st = read_settings(); !st) return st;
    if (!without_bbs) {
        if (Status st = check_host_config(); !st) return st;
        if (Status st = read_host_constants(); !st) return st;
    }
    make_work_directories();
    if (Status st = open_config_files(); !st) return st;
    return open_screen_images();
}

// marlock.toml of the configuration directory: whether the node runs without the BBS.
Status Marlset::read_settings() {
    Result<NodeSettings> settings = read_node_settings(fs_.cwd());
    if (!settings) return fail("marlset: " + settings.status().message() + "\n");
    without_bbs = settings->without_bbs();
    return Status::ok();
}

// The host's main configuration must exist and be readable; the editor takes no value from it.
Status Marlset::check_host_config() {
    HostLookup lookup(fs_, env_);
    const std::optional<std::string> path = lookup.findc1(1);
    if (!path) {
        return fail(std::string(kNoHostConfig) +
                    host_files_not_found_detail(fs_, env_, lookup.findc1_candidates(1),
                                                node_settings_path(fs_.cwd())));
    }
    Result<File> file = fs_.open(*path, OpenMode::Read, Share::DenyNone);
    if (!file) return fail(std::string(kNoHostConfig) + open_failure_detail(file.status()));
    std::vector<std::uint8_t> record(ConfigRecord::kEditorSize);
    // A directory of that name opens but does not read: it is no configuration file either.
    if (Result<std::size_t> got = file->read(record); !got) {
        return fail(std::string(kNoHostConfig) + open_failure_detail(got.status()));
    }
    return Status::ok();
}

// The constant file is opened for reading and writing, as the host's own tools open it, although
// the editor only reads it: a read-only one stops the editor.
Status Marlset::read_host_constants() {
    HostLookup lookup(fs_, env_);
    const std::optional<std::string> path = lookup.findc2();
    if (!path) {
        return fail(std::string(kNoHostConstant) +
                    host_files_not_found_detail(fs_, env_, lookup.fixed_candidates("CONSTANT.IVR"),
                                                node_settings_path(fs_.cwd())));
    }
    Result<File> file = fs_.open(*path, OpenMode::ReadWrite, Share::DenyNone);
    if (!file) return fail(std::string(kNoHostConstant) + open_failure_detail(file.status()));
    std::array<std::uint8_t, ConstantFileRecord::kSize> record{};
    Result<std::size_t> got = file->read(record);
    if (!got) return fail(std::string(kNoHostConstant) + open_failure_detail(got.status()));
    // A short file leaves the rest of the record zero.
    maxfile = ConstantFileRecord::decode(record).MaxFile;
    return Status::ok();
}

// DUPES holds the duplicate databases, HOLD the outbound TICs. A failure to create one is not
// the editor's concern: the processor reports it when it needs the directory.
void Marlset::make_work_directories() {
    for (const std::string_view dir : {std::string_view("DUPES"), std::string_view("HOLD")}) {
        if (fs_.is_directory(dir)) continue;
        static_cast<void>(fs_.make_directory(dir, FileAccess::Private));  // ignored: see above
    }
}

Result<File> Marlset::open_config_file(std::string_view name, std::string_view failure,
                                       FileAccess access) {
    // As the readers of these files: a link to a regular file is followed, a pipe or device refused.
    Result<File> file = fs_.open_regular(name, OpenMode::ReadWriteCreate, Links::Follow,
                                         Share::DenyNone, RetryPolicy::once(), access);
    if (!file) return fail(std::string(failure) + config_file_failure_detail(fs_, file.status()));
    return file;
}

Status Marlset::open_config_files() {
    Result<File> dir = open_config_file(kDirFile, kNoDirTic);
    if (!dir) return dir.status();
    ticdir_ = std::move(*dir);
    std::array<std::uint8_t, TICDIR::kSize> dir_bytes{};
    if (Result<std::size_t> got = ticdir_.read_at(0, dir_bytes); !got) {
        return fail(std::string(kNoDirTic) + config_file_failure_detail(fs_, got.status()));
    }
    TicDir = TICDIR::decode(dir_bytes);  // a new or short file leaves the rest zero

    Result<File> areas = open_config_file(kAreasFile, kNoAreasTic);
    if (!areas) return areas.status();
    ticarea_ = std::move(*areas);
    Result<std::uint64_t> length = ticarea_.size();
    if (!length) return fail(std::string(kNoAreasTic) + config_file_failure_detail(fs_, length.status()));
    maxarea = static_cast<std::int32_t>(*length / TICAREA::kSize);

    // The nodes' passwords: the node's user only.
    Result<File> nodes = open_config_file(kNodesFile, kNoNodesTic, FileAccess::Private);
    if (!nodes) return nodes.status();
    ticnode_ = std::move(*nodes);
    std::vector<std::uint8_t> node_bytes(TicNode.size() * TICNODE::kSize);
    Result<std::size_t> got = ticnode_.read_at(0, node_bytes);
    if (!got) return fail(std::string(kNoNodesTic) + config_file_failure_detail(fs_, got.status()));
    node_bytes.resize(*got);  // missing records read as empty slots
    TicNode = decode_nodes_tic(node_bytes);
    return Status::ok();
}

Status Marlset::open_screen_images() {
    Result<ScreenImages> images = ScreenImages::open(fs_, kCfgScreenFile, data_directory_);
    if (!images) return fail(images.status().message() + "\n");
    scrndata_.emplace(std::move(*images));
    return Status::ok();
}

}  // namespace marl
