/*
 * Builds the set of upper-cased TIC names that flow files and the pending list still refer to. For
 * flow files, control runs from the zone directories beside the outbound root, through their point
 * directories, down to single lines, each reduced to a name or to nothing. One set is passed by
 * reference through that descent, so a TIC named by several flow files is held once. The first
 * failure is returned in place of the set, so a caller gets no partial result.
 */
#include "shared/records/bso_references.h"

#include <cerrno>
#include <vector>

#include "shared/dos/wildcard.h"
#include "shared/records/bso_flow.h"
#include "shared/records/bso_names.h"

namespace marl {

namespace {

constexpr std::size_t kTicNameLength = 12;  // "VQnnnnnn.TIC"

std::string tic_of_path(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    // The length test must come first: it keeps substr(8) in range. Only the length and the
    // extension count, so for "vq000001.tic" the last four characters are compared without regard
    // to case.
    if (name.size() != kTicNameLength || !iequals(name.substr(8), ".TIC")) return {};
    return ascii_upper(name);
}

std::string join(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && path.back() != '/') path += '/';
    return path + std::string(name);
}

// Adds the TICs of one flow file; a file gone meanwhile adds nothing. One that is no regular
// file (a link, say: the mailer may follow it, we do not) is an error.
Status add_flow_file(DosFs& fs, const std::string& path, std::unordered_set<std::string>& names,
                     std::ostream& log) {
    Result<File> file = fs.open_regular(path, OpenMode::Read);
    if (!file) return file.status().error_code() == ENOENT ? Status::ok() : file.status();
    return for_each_flow_line(*file, [&](std::string_view line) {
        std::string name = tic_named_by_flow_line(line);
        if (!name.empty()) names.insert(std::move(name));
    }, log);
}

// The flow files of one directory, and (when `points`) those of its point directories.
Status add_directory(DosFs& fs, const std::string& dir, bool points,
                     std::unordered_set<std::string>& names, std::ostream& log) {
    Result<std::vector<DirEntry>> entries = fs.find(dir, "*", SearchKind::FilesAndDirectories);
    if (!entries) return entries.status();
    for (const DirEntry& entry : *entries) {
        const std::string path = join(dir, entry.name);
        // An entry that matches neither branch leaves this default status, which must count as
        // success for the scan to go on.
        Status added;
        if (entry.is_directory()) {
            // The recursive call passes false for `points`, so the descent ends one level below
            // the zone directory.
            if (points && is_point_directory_name(entry.name))
                added = add_directory(fs, path, false, names, log);
        } else if (is_flow_file_name(entry.name)) {
            added = add_flow_file(fs, path, names, log);
        }
        if (!added) return added;
    }
    return Status::ok();
}

}  // namespace

std::string tic_named_by_flow_line(std::string_view line) {
    // With a CR left on, "VQ000001.TIC\r" would be 13 characters long and fail the length test, so
    // the TIC would be missed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '~') return {};
    if (line.front() == '^' || line.front() == '#') line.remove_prefix(1);
    return tic_of_path(line);
}

Result<std::unordered_set<std::string>> tics_named_by_flow_files(DosFs& fs, const BsoPlace& place,
                                                                 std::ostream& log) {
    std::unordered_set<std::string> names;
    const std::size_t cut = place.root.find_last_of("/\\");  // a DOS text may name the root
    // The separator stays with the parent: "C:\OUTB" splits into "C:\" and "OUTB", whereas "C:"
    // alone would mean the drive's current directory. A bare "outb" is looked up in ".".
    const std::string parent = cut == std::string::npos ? "." : place.root.substr(0, cut + 1);
    const std::string root_name = cut == std::string::npos ? place.root : place.root.substr(cut + 1);
    if (!fs.is_directory(parent)) return names;  // no outbound yet
    Result<std::vector<DirEntry>> zones = fs.find(parent, "*", SearchKind::FilesAndDirectories);
    if (!zones) return zones.status();
    for (const DirEntry& zone : *zones) {
        if (!zone.is_directory() || !is_zone_directory_name(zone.name, root_name)) continue;
        if (Status added = add_directory(fs, join(parent, zone.name), true, names, log); !added)
            return added;
    }
    return names;
}

Result<std::unordered_set<std::string>> tics_named_by_pending(DosFs& fs, std::string_view path) {
    Result<PendingList> list = read_pending(fs, path);
    if (!list) return list.status();
    std::unordered_set<std::string> names;
    for (const PendingEntry& entry : list->entries) {
        std::string name = tic_of_path(entry.lines.tic);
        if (!name.empty()) names.insert(std::move(name));
    }
    for (const std::string& line : list->unreadable) {
        const std::size_t tab = line.find_last_of('\t');
        // A line without a tab is taken whole as the path.
        std::string name = tic_of_path(tab == std::string::npos ? line : line.substr(tab + 1));
        if (!name.empty()) names.insert(std::move(name));
    }
    return names;
}

}  // namespace marl
