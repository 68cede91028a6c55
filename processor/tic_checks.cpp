// The checks of one TIC: its To line, its area, the area's directory, its sender and password,
// its file and CRC. Each returns 0 to go on, or reports, renames the TIC and returns 1.
#include <algorithm>
#include <cerrno>
#include <optional>

#include "processor/plain_file_name.h"
#include "processor/regular_file.h"
#include "processor/tic_processor.h"
#include "shared/dos/wildcard.h"
#include "shared/records/crc32.h"
#include "shared/records/ftn_address.h"
#include "shared/records/link_expansion.h"
#include "shared/records/tic_parser.h"

namespace marl {
namespace {

// The TIC's CRC passes when its value is the file's CRC-32: "B382DC" and "00b382dc" for a file
// whose CRC is 00B382DC, but not "B382DCFF" (crc_text_value).
bool crc_matches(std::uint32_t crc, std::string_view tic_value) {
    const std::optional<std::uint32_t> claimed = crc_text_value(tic_value);
    return claimed && *claimed == crc;
}

// The line that names the area directory a refused TIC's file could not go to, and why.
std::string unknown_dir_detail(DosFs& fs, std::string_view dir) {
    if (dir.empty()) return "the area names no directory";
    Result<DirEntry> found = fs.stat(dir);
    if (!found) return found.status().message();
    const Result<std::string> path = fs.host_path(dir);
    return (path ? *path : std::string(dir)) + " is not a directory";
}

}  // namespace

int TicProcessor::test_to() {
    // This node's addresses: the own address (AKA) of each node slot in NODES.TIC.
    auto ours = [this](const NetRecord& address) {
        return std::any_of(TicNode.begin(), TicNode.end(), [&](const TICNODE& slot) {
            return slot.from != NetRecord{} && slot.from == address;
        });
    };
    // Every To line counts, whichever of them a reader takes; a To naming no address (a name
    // alone) says nothing of the system.
    for (const std::string_view value : keyword_values(tickout.extra, "To")) {
        const std::optional<NetRecord> to = to_line_address(value);
        if (!to || ours(*to)) continue;
        reject(Rejection::NotForUs, "To names " + short_address(*to) + ", none of our addresses");
        return 1;
    }
    return 0;
}

int TicProcessor::match_area() {
    const std::string_view name = tickout.area_name();
    if (!name.empty()) {
        for (std::size_t i = 0; i < maxareas; ++i) {
            if (iequals(areas[i].name.str(), name)) {
                TicArea = areas[i];
                return 0;
            }
        }
    }
    reject(Rejection::UnknownArea);
    return 1;
}

int TicProcessor::test_dir() {
    AreaNodes.clear();
    cnt2 = 0;
    std::string_view dir = TicArea.move.str();
    // The directory is looked up without its trailing separator; an area without a directory has
    // nowhere to put its files.
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.remove_suffix(1);
    // Looked up once per run: an area's directory that exists at its first TIC is taken to
    // exist for the rest of the run (a move into one removed meanwhile fails and keeps the TIC).
    if (!dir.empty() && area_dirs_found.count(std::string(dir)) != 0) return 0;
    if (!dir.empty() && env.fs.is_directory(dir)) {
        area_dirs_found.emplace(dir);
        return 0;
    }
    // A drive that is not mapped is named, with how to map it.
    if (Result<std::string> host = env.fs.host_path(dir);
        !dir.empty() && !host && host.status().error_code() == ENODEV) {
        reject(Rejection::UnknownDir, host.status().message());
        return 1;
    }
    reject(Rejection::UnknownDir, unknown_dir_detail(env.fs, dir));
    return 1;
}

void TicProcessor::get_nodes() {
    AreaNodes = marl::get_nodes(TicArea, TicNode);
    cnt2 = AreaNodes.size();
}

int TicProcessor::test_from_rec_pass() {
    const std::string_view sender = tickout.from_address();
    for (std::size_t i = 0; i < cnt2; ++i) {
        const AREANODE& entry = AreaNodes[i];
        if (entry.nodenum != sender) continue;
        if (!entry.receive) {
            reject(Rejection::SendOnly);
            return 1;
        }
        if (entry.password != tickout.password()) {
            reject(Rejection::BadPassword);
            return 1;
        }
        return 0;
    }
    reject(Rejection::UnknownNode);
    return 1;
}

int TicProcessor::test_file_crc() {
    const std::string_view name = tickout.file_name();
    if (!is_plain_file_name(name)) {
        reject(Rejection::UnsafeName);
        return 1;
    }
    // Stored under such a name, the file would replace the area's listing or the file base, or
    // be taken for a temporary file of ours and swept away while listed.
    if (is_reserved_file_name(name)) {
        reject(Rejection::ReservedName);
        return 1;
    }
    move = std::string(TicArea.move.str()) + std::string(name);
    from = std::string(TicDir.file.str()) + std::string(name);
    FileCheck checked = check_announced_file(from);
    if (!checked.file && checked.error == ENOENT && waiting_for_file()) return 1;
    if (!checked.file) {
        reject(checked.why, checked.cause);
        return 1;
    }
    if (test_file_size(*checked.file) != 0) return 1;
    // Kept open: the move puts this file in place, not whatever bears its name by then.
    checked_file = std::move(checked.file);
    return 0;
}

TicProcessor::FileCheck TicProcessor::check_announced_file(std::string_view path) {
    FileCheck check;
    // Opened for writing too, as the file is moved next: a file that cannot be written (marked
    // read-only, say) is refused here rather than half handled later. Only a regular file of the
    // inbound directory itself is taken (a link could lead anywhere, and a pipe never ends), of
    // one name and an accepted owner (nobody else can change it after the check).
    Result<File> file = open_inbound_file(env.fs, path, OpenMode::ReadWrite, inbound_owners);
    if (!file) {
        check.error = file.status().error_code();
        if (check.error == kNotRegularFile) {
            check.why = Rejection::NotRegularFile;
        } else if (check.error == kNotInboundsAlone) {
            check.why = Rejection::NotInboundsAlone;
            check.cause = file.status().message();
        } else if (check.error != ENOENT) {
            // A file that is there but cannot be opened is not a missing one: say why.
            check.cause = file.status().message();
        }
        return check;
    }
    Result<std::uint32_t> crc = crc32_of(*file);
    if (!crc) {
        check.cause = "file cannot be read: " + crc.status().message();
        check.error = crc.status().error_code();
        return check;
    }
    if (!crc_matches(*crc, tickout.crc_text())) {
        check.why = Rejection::BadCrc;
        return check;
    }
    check.file = std::move(*file);
    return check;
}

}  // namespace marl
