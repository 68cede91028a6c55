// marlpost's start-up steps before the screen: the configuration files, the next netmail number
// and, for the form, the screen-image file.
#include <array>
#include <vector>

#include "hatch/marlpost.h"
#include "shared/dos/node_lock.h"
#include "shared/records/bso_outbound.h"
#include "shared/records/config_files.h"
#include "shared/records/netmail_number.h"
#include "shared/records/node_settings.h"

namespace marl {

Marlpost::Marlpost(DosFs& fs, Clock& clock, Random& random, std::ostream& out,
                   std::string data_directory)
    : fs_(fs), clock_(clock), random_(random), out_(out),
      data_directory_(std::move(data_directory)) {}

Status Marlpost::fail(std::string_view message) {
    out_ << message;
    out_.flush();
    std::string_view text = message;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return Status::error(std::string(text));
}

Status Marlpost::load() {
    hatch = {};
    // One time stamp for every TIC and message of the run.
    curtime = clock_.now();
    stm = clock_.local(curtime);
    if (Status st = read_config(); !st) return st;
    return find_newmsg();
}

Status Marlpost::start(Desqview& desqview) {
    if (desqview.dv_get_version() != 0) desqview.dv_conio();
    if (Status st = load(); !st) return st;
    Result<ScreenImages> images = ScreenImages::open(fs_, kHatScreenFile, data_directory_);
    if (!images) return fail(images.status().message() + "\n");
    scrndata_.emplace(std::move(*images));
    return Status::ok();
}

Status Marlpost::read_config() {
    // Read under a shared lock on the configuration directory, which marlcfg holds exclusively
    // while it replaces the files: they are all of one configuration. AREAS.TIC stays open,
    // so the areas read later come from that same configuration.
    Result<NodeLock> one_configuration = NodeLock::take(
        fs_.cwd(), kConfigLock, NodeLock::Mode::Shared, clock_, std::chrono::seconds(30),
        configuration_busy(fs_.cwd()));
    if (!one_configuration) {
        return fail("Unable to read the configuration in " + fs_.cwd() + ": " +
                    one_configuration.status().message() + "\n");
    }
    Result<NodeSettings> read = read_node_settings(fs_.cwd());
    if (!read) return fail(read.status().message() + "\n");
    settings = *read;
    if (Status root = check_bso_root(fs_, settings, node_settings_path(fs_.cwd())); !root)
        return fail(root.message() + "\n");
    Result<TICDIR> dir = read_dir_tic(fs_, kDirFile);
    if (!dir) return fail(std::string(kNoDirTicHatch) + config_file_failure_detail(fs_, dir.status()));
    TicDir = *dir;
    Result<NodeTable> nodes = read_nodes_tic(fs_, kNodesFile);
    if (!nodes) {
        return fail(std::string(kNoNodesTicHatch) + config_file_failure_detail(fs_, nodes.status()));
    }
    TicNode = *nodes;
    Result<File> areas = fs_.open_regular(kAreasFile, OpenMode::Read, Links::Follow);
    if (!areas) {
        return fail(std::string(kNoAreasTicHatch) + config_file_failure_detail(fs_, areas.status()));
    }
    areas_ = std::move(*areas);
    Result<std::uint64_t> length = areas_.size();
    if (!length) {
        return fail(std::string(kNoAreasTicHatch) + config_file_failure_detail(fs_, length.status()));
    }
    // Only whole records count; the count is a 16-bit number.
    const std::uint64_t records = *length / TICAREA::kSize;
    maxareas = static_cast<std::uint16_t>(records > 65535 ? 65535 : records);
    Result<std::vector<TICAREA>> all = read_areas_tic(fs_, kAreasFile);
    if (!all) {
        return fail(std::string(kNoAreasTicHatch) + config_file_failure_detail(fs_, all.status()));
    }
    known_directories = node_directories(fs_, TicDir, *all, settings);
    return check_without_bbs();
}

// marlock.toml of the configuration directory: on a node without the BBS no area may be tied to
// a host file area (marlock refuses to run such a node; the hatch program says so first).
Status Marlpost::check_without_bbs() {
    const std::string settings_file = node_settings_path(fs_.cwd());
    if (!settings.without_bbs()) return Status::ok();  // read by read_config
    Result<std::vector<TICAREA>> all = read_areas_tic(fs_, kAreasFile);
    if (!all) {
        return fail(std::string(kNoAreasTicHatch) + config_file_failure_detail(fs_, all.status()));
    }
    const std::string tied = areas_tied_without_bbs(*all, maxareas, settings_file);
    return tied.empty() ? Status::ok() : fail(tied);
}

Status Marlpost::find_newmsg() {
    const std::string mail(TicDir.mail.str());
    Result<std::vector<DirEntry>> found = fs_.find(mail + "*.MSG");
    if (!found) {
        // Without the numbers in use a message could overwrite another: stop and say why.
        return fail("Unable to search " + mail + ": " + found.status().message() + "\n");
    }
    std::vector<std::string_view> names;
    names.reserve(found->size());
    for (const DirEntry& entry : *found) names.push_back(entry.name);
    newmsg = next_message_number(names);
    return Status::ok();
}

}  // namespace marl
