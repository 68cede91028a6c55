/*
 * Keeps flow lines that could not be appended because a node was busy, one text line of seven
 * tab-separated fields for each entry. add_pending appends an entry; drain_pending tries them all
 * again and rewrites the list with what is left. Both open the file denying other writers, and a
 * drain holds it from reading to rewriting, since a line added in between would be lost in the
 * rewrite. Lines that cannot be parsed are carried along, not thrown away.
 */
#include "shared/records/bso_pending.h"

#include <cerrno>
#include <charconv>
#include <optional>

namespace marl {

namespace {

constexpr char kTab = '\t';

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The whole text must be a number from 0 to 65535: "12x" fails on the end check, and "65536" or an
// empty field on the error.
std::optional<std::uint16_t> number(std::string_view text) {
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty fields are kept, so two tabs in a row still count as a field. The views point into the
// line, which must outlive them.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find(kTab);
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

PendingList parse_list(std::string_view text) {
    PendingList list;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        const std::string_view line = text.substr(0, eol);
        // A last line without a newline is still taken, and then ends the loop.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.empty()) continue;
        if (auto entry = parse_pending_entry(line)) list.entries.push_back(std::move(*entry));
        else list.unreadable.emplace_back(line);
    }
    return list;
}

// The list opened and locked against every other writer, or nothing when there is none.
Result<std::optional<File>> open_locked(DosFs& fs, std::string_view path) {
    // The node's user's only: another user who could read the list could hold its lock.
    Result<File> file = fs.open(path, OpenMode::ReadWrite, Share::DenyWrite, RetryPolicy::eleven(),
                                FileAccess::Private);
    // A list that does not exist is no error: it comes back as an empty optional, and the drain
    // has nothing to do.
    if (!file) {
        if (file.status().error_code() == ENOENT) return std::optional<File>{};
        return file.status();
    }
    return std::optional<File>{std::move(*file)};
}

}  // namespace

// Point 3 of node 101 in net 250, zone 2, on hold gives the fields 2, 250, 101, 3, h, then the
// file and the TIC. parse_pending_entry must accept what is written here.
std::string format_pending_entry(const PendingEntry& e) {
    std::string line;
    for (const std::uint16_t part : {e.to.Zone, e.to.Net, e.to.Node, e.to.Point})
        line += std::to_string(part) + kTab;
    line += e.flavour;
    line += kTab + e.lines.file + kTab + e.lines.tic + "\n";
    return line;
}

std::optional<PendingEntry> parse_pending_entry(std::string_view line) {
    const std::vector<std::string_view> f = split_tabs(line);
    // A tab inside a path would make an eighth field, so such a line is refused here rather than
    // split wrongly.
    if (f.size() != 7 || f[4].size() != 1) return std::nullopt;
    PendingEntry entry;
    const auto zone = number(f[0]), net = number(f[1]), node = number(f[2]), point = number(f[3]);
    if (!zone || !net || !node || !point) return std::nullopt;
    entry.to = {*zone, *net, *node, *point};
    entry.flavour = f[4][0];
    const std::string_view flavours = "cdfhi";
    if (flavours.find(entry.flavour) == std::string_view::npos) return std::nullopt;
    entry.lines = {std::string(f[5]), std::string(f[6])};
    // The paths go through the same check as new flow lines, so a changed list cannot bring in
    // relative paths.
    if (!check_flow_lines(entry.lines)) return std::nullopt;
    return entry;
}

Status add_pending(DosFs& fs, std::string_view path, const PendingEntry& entry) {
    Result<File> file = fs.open(path, OpenMode::ReadWriteCreate, Share::DenyWrite,
                                RetryPolicy::eleven(), FileAccess::Private);
    if (!file) return file.status();
    // The position is taken after the lock is held, so the entry lands behind whatever another run
    // added before.
    Result<std::uint64_t> end = file->seek_end();
    if (!end) return end.status();
    if (Status written = file->write_all(bytes_of(format_pending_entry(entry))); !written)
        return written;
    return file->close();
}

Result<PendingList> read_pending(DosFs& fs, std::string_view path) {
    Result<File> file = fs.open(path, OpenMode::Read);
    if (!file) {
        if (file.status().error_code() == ENOENT) return PendingList{};
        return file.status();
    }
    Result<std::string> text = read_whole(*file);
    if (!text) return text.status();
    return parse_list(*text);
}

Result<DrainResult> drain_pending(DosFs& fs, std::string_view path, const BsoPlace& place,
                                  std::string_view owner, std::ostream& log, BusyMemory* memory,
                                  const PathRoots* known) {
    DrainResult result;
    Result<std::optional<File>> opened = open_locked(fs, path);
    if (!opened) return opened.status();
    if (!opened->has_value()) return result;
    File& file = **opened;
    Result<std::string> text = read_whole(file);
    if (!text) return text.status();
    if (text->empty()) return result;

    const PendingList list = parse_list(*text);
    // Collects the list's new content: the unreadable lines first, then the entries still waiting,
    // in their old order.
    std::string kept;
    for (const std::string& line : list.unreadable) {
        log << "  Unreadable line kept in " << path << ": " << line << "\n";
        kept += line + "\n";
    }
    for (const PendingEntry& entry : list.entries) {
        // The list is read back from disk: what it names is sent only from the node's own
        // directories, never from wherever a changed list points.
        if (known != nullptr) {
            // Names the first path outside the known directories, the file before the TIC. It
            // stays empty when both are inside.
            const std::string& outside = !known->holds(fs, entry.lines.file) ? entry.lines.file
                                         : !known->holds(fs, entry.lines.tic) ? entry.lines.tic
                                                                               : std::string();
            if (!outside.empty()) {
                log << "  Pending files for " << short_address(entry.to) << " refused and dropped: "
                    << outside << " is outside the node's directories\n";
                ++result.dropped;
                continue;
            }
        }
        // A TIC removed meanwhile (by hand, say) has nothing left to announce: its lines would
        // only make the mailer look for a file that is gone.
        fs.forget(entry.lines.tic.substr(0, entry.lines.tic.rfind('/')));
        if (!fs.exists(entry.lines.tic)) {
            log << "  Pending files for " << short_address(entry.to) << " dropped: "
                << entry.lines.tic << " is gone\n";
            ++result.dropped;
            continue;
        }
        const FlowFile flow = flow_file(place.root, place.zone, entry.to, entry.flavour);
        // No waiting here: a node busy now keeps its entry for the next drain. MaybeDone has the
        // flow file searched, since an earlier drain may have appended these lines and stopped
        // before rewriting the list.
        Result<FlowAppend> appended =
            append_flow_lines(fs, flow, entry.lines, FlowRepeat::MaybeDone,
                              place.bsy_stale_minutes, std::chrono::milliseconds{0}, owner, log,
                              memory);
        if (appended && *appended != FlowAppend::Busy) {
            log << "  Pending files for " << short_address(entry.to) << " added to "
                << flow.flow_path() << ": " << entry.lines.tic << "\n";
            ++result.appended;
            continue;
        }
        if (!appended)
            log << "  Pending files for " << short_address(entry.to)
                << " still waiting: " << appended.status().message() << "\n";
        // Busy and failed appends both end here. Only a failure is logged, and neither loses the
        // entry.
        kept += format_pending_entry(entry);
        ++result.waiting;
    }
    // When each entry is still waiting the list on disk is already right, so it is not touched.
    if (result.appended == 0 && result.dropped == 0) return result;

    // Rewritten in place while locked: the kept entries first, then the file cut to them. A
    // crash between the two leaves entries that are appended again, which the flow file's own
    // check (the TIC already listed) turns into nothing.
    if (Status written = file.seek(0); !written) return written;
    if (Status written = file.write_all(bytes_of(kept)); !written) return written;
    if (Status cut = file.set_length(kept.size()); !cut) return cut;
    // The close is checked as well, so the result is returned only when the rewrite went through.
    if (Status closed = file.close(); !closed) return closed;
    return result;
}

}  // namespace marl
