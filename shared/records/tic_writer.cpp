#include "shared/records/tic_writer.h"

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "shared/dos/clock.h"
#include "shared/dos/wildcard.h"
#include "shared/records/ftn_address.h"
#include "shared/records/recorded_tic.h"
#include "shared/records/tic_parser.h"

namespace marl {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kPathTimeFormat = "%a %b %d %H:%M:%S %Y %Z";

void line(std::string& out, std::string_view text) {
    out += text;
    out += kCrLf;
}

void line(std::string& out, std::string_view keyword, std::string_view value) {
    out += keyword;
    out += ' ';
    out += value;
    out += kCrLf;
}

std::string created_line(DispatchForm form) {
    std::string text = "Created by ";
    text += program_name(form);
    text += ' ';
    text += kCreatedNotice;
    return text;
}

std::string path_value(const DispatchContext& ctx, const AREANODE& entry) {
    return entry.from + ' ' + std::to_string(static_cast<unsigned long>(ctx.curtime)) + ' ' +
           format_time(kPathTimeFormat, ctx.stm);
}

// The Seenby lines, each address once (compared as values: 2:250/1 and 2:250/1.0 are one): the
// received lines first, in order, then our part of the route, each own address used in the area
// and every linked node, in slot order.
void seenby_lines(std::string& out, std::string_view received,
                  const std::vector<AREANODE>& entries) {
    std::vector<std::string_view> listed;
    auto first_listing = [&listed](std::string_view address) {
        for (const std::string_view seen : listed)
            if (same_address(seen, address)) return false;
        listed.push_back(address);
        return true;
    };
    while (!received.empty()) {
        const std::size_t eol = received.find('\n');
        const std::string_view line =
            received.substr(0, eol == std::string_view::npos ? received.size() : eol + 1);
        received.remove_prefix(line.size());
        if (first_listing(split_tic_line(line.substr(0, line.find_first_of("\r\n"))).value))
            out += line;
    }
    for (const AREANODE& entry : entries)
        if (first_listing(entry.from)) line(out, "Seenby", entry.from);
    for (const AREANODE& entry : entries)
        if (first_listing(entry.nodenum)) line(out, "Seenby", entry.nodenum);
}

// The received block of other keywords without its To lines: To names the system a TIC is
// addressed to, which is the receiver of each TIC written, not the node that sent us this one.
// A To line is known as the parser knows its keywords (split_tic_line), so that no To line in
// another spelling (a tab after it, blanks before it) goes onward for a peer to read.
std::string passed_on_extra(std::string_view extra) {
    std::string out;
    while (!extra.empty()) {
        const std::size_t eol = extra.find('\n');
        const std::string_view line =
            extra.substr(0, eol == std::string_view::npos ? extra.size() : eol + 1);
        extra.remove_prefix(line.size());
        const std::string_view text = line.substr(0, line.find_first_of("\r\n"));
        if (iequals(split_tic_line(text).keyword, "To")) continue;
        out += line;
    }
    return out;
}

// The received TIC passed on: received lines as they came (every Desc line, in order), our own
// From, To, Created, Path, Seenby and Pw lines in place of the sender's. A line that is always
// written but was not received is an empty line.
std::string forwarding_tic(const DispatchContext& ctx, const AREANODE& entry) {
    const TicRecord& t = ctx.tickout;
    std::string out;
    line(out, t.area);
    line(out, t.origin);
    line(out, "From", entry.from);
    line(out, "To", entry.nodenum);
    line(out, t.file);
    line(out, t.desc);
    out += t.more_desc;
    line(out, t.crc);
    for (const std::string* optional : {&t.replaces, &t.release, &t.size, &t.date})
        if (!optional->empty()) line(out, *optional);
    out += passed_on_extra(t.extra);
    line(out, created_line(ctx.form));
    out += t.path;
    line(out, "Path", path_value(ctx, entry));
    seenby_lines(out, t.seenby, ctx.AreaNodes);
    line(out, "Pw", entry.password);
    return out;
}

// A TIC composed from the hatch form's bare values.
std::string hatching_tic(const DispatchContext& ctx, const AREANODE& entry) {
    const TicRecord& t = ctx.tickout;
    std::string out;
    line(out, "Area", t.area);
    line(out, "Origin", entry.from);
    line(out, "From", entry.from);
    line(out, "To", entry.nodenum);
    line(out, "File", t.file);
    line(out, "Desc", t.desc);
    line(out, "CRC", t.crc);
    if (!t.size.empty()) line(out, "Size", t.size);
    if (!t.replaces.empty()) line(out, "Replaces", t.replaces);
    line(out, created_line(ctx.form));
    line(out, "Path", path_value(ctx, entry));
    seenby_lines(out, {}, ctx.AreaNodes);
    line(out, "Pw", entry.password);
    return out;
}

}  // namespace

std::string compose_tic(const DispatchContext& ctx, std::size_t i) {
    const AREANODE& entry = ctx.AreaNodes.at(i);
    return ctx.form == DispatchForm::Forwarding ? forwarding_tic(ctx, entry)
                                                : hatching_tic(ctx, entry);
}

std::string draw_tic_name(Random& random) {
    std::string name = "VQ";
    for (int d = 0; d < 6; ++d) name += static_cast<char>('0' + random.next() * 10 / 32768);
    name += ".TIC";
    return name;
}

namespace {

constexpr int kTicNumbers = 1000000;  // VQ000000 to VQ999999

std::string numbered_tic_name(int number) {
    std::string digits = std::to_string(number);
    return "VQ" + std::string(6 - digits.size(), '0') + digits + ".TIC";
}

// The numbers of the VQnnnnnn.TIC names in HOLD; a name of any other form takes none.
Result<std::vector<bool>> taken_tic_numbers(DosFs& fs, const std::string& hold) {
    Result<std::vector<DirEntry>> found = fs.find(hold, "VQ??????.TIC");
    if (!found) return found.status();
    std::vector<bool> taken(kTicNumbers, false);
    for (const DirEntry& entry : *found) {
        int number = 0;
        bool digits = entry.name.size() == 12;
        for (std::size_t k = 2; digits && k < 8; ++k) {
            const char c = entry.name[k];
            digits = digits && c >= '0' && c <= '9';
            number = number * 10 + (c - '0');
        }
        if (digits) taken[static_cast<std::size_t>(number)] = true;
    }
    return taken;
}

}  // namespace

Status write_tic(DispatchContext& ctx, std::size_t i) {
    const AREANODE& entry = ctx.AreaNodes.at(i);
    const std::string text = compose_tic(ctx, i);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    OutboundDirectories& dirs = *ctx.directories;
    // Tries one name; nothing when it is taken. Created in HOLD by its descriptor: the exclusive
    // create tells a taken name, so no look-up comes first.
    auto try_name = [&](std::string name) -> std::optional<Status> {
        // A name on record for another node stays out of the draw while it may be looked up.
        if (dirs.tics_on_record.contains(name)) return std::nullopt;
        Status written = dirs.hold.create_file(name, bytes, kOutboundTicCreate, FileAccess::Private);
        if (written) {
            dirs.tics_written.insert(name);
            dirs.tics_on_record.insert(name);
            ctx.ticrecord = tic_record(name, text);
            ctx.ticname = std::move(name);
            return Status::ok();
        }
        if (written.error_code() == EEXIST) return std::nullopt;
        return Status::error("No TIC written for " + entry.nodenum + ": " + written.message(),
                             written.error_code());
    };
    for (int draw = 0; draw < kTicNameDraws; ++draw) {
        if (std::optional<Status> done = try_name(draw_tic_name(ctx.random))) return *done;
    }
    // A HOLD so full that drawn names keep clashing: go through every number once, from a drawn
    // start, skipping the names the listing shows taken.
    Result<std::vector<bool>> taken = taken_tic_numbers(ctx.fs, ctx.dirstr);
    if (!taken)
        return Status::error("No TIC written for " + entry.nodenum + ": " + taken.status().message(),
                             taken.status().error_code() != 0 ? taken.status().error_code() : EIO);
    const int start = (ctx.random.next() * 32768 + ctx.random.next()) % kTicNumbers;
    for (int k = 0; k < kTicNumbers; ++k) {
        const int number = (start + k) % kTicNumbers;
        if ((*taken)[static_cast<std::size_t>(number)]) continue;
        if (std::optional<Status> done = try_name(numbered_tic_name(number))) return *done;
    }
    return Status::error("No TIC written for " + entry.nodenum + ": no free TIC name in " +
                             ctx.dirstr,
                         EEXIST);
}

}  // namespace marl
