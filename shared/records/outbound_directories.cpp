#include "shared/records/outbound_directories.h"

#include <algorithm>

#include "shared/dos/wildcard.h"
#include "shared/records/netmail_number.h"

namespace marl {

namespace {

std::string hold_of(const std::string& save) {
    if (!save.empty() && save.back() == '/') return save + "HOLD";
    return save + "/HOLD";
}

// HOLD's real name on the host (it may be spelt "hold"), created when missing.
void open_hold(DosFs& fs, OutboundDirectories& dirs) {
    Result<std::string> hold = fs.host_path(hold_of(fs.cwd()));
    if (!hold) {
        dirs.hold_failure = "Cannot find the HOLD directory";
        dirs.hold_error = hold.status();
        return;
    }
    std::string path = *hold;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    dirs.hold_failure = "Cannot create the HOLD directory " + path;
    if (Status made = fs.make_directory(path, FileAccess::Private); !made) {
        dirs.hold_error = made;
        return;
    }
    Result<Directory> opened = Directory::open(path);
    if (!opened) {
        dirs.hold_error = opened.status();
        return;
    }
    dirs.hold = std::move(*opened);
    dirs.hold_error = Status::ok();
}

}  // namespace

std::optional<std::uint32_t> written_message_number(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 10 || !iequals(name.substr(dot), ".MSG"))
        return std::nullopt;
    if (name[0] == '0' && dot != 1) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : name.substr(0, dot)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

bool OutboundDirectories::wrote_message(std::string_view name) const {
    // Only the exact spelling the writer creates: "58.msg" beside our 58.MSG is someone else's.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".MSG") return false;
    const std::optional<std::uint32_t> n = written_message_number(name);
    return n && *n >= first_number && *n < next_number && passed_over.count(*n) == 0;
}

Result<MessageNumbers> scan_message_numbers(const Directory& mail) {
    std::uint32_t highest = 0;
    // Numbers of 65536 and more count modulo 65536 for the next number, so a file of such a
    // number may lie above it: those are kept, and the ones at or above the next number remain.
    std::vector<std::uint32_t> large;
    Status listed = mail.for_each_file("*.msg", [&](std::string_view name) {
        highest = std::max<std::uint32_t>(highest, message_number(name));
        if (const std::optional<std::uint32_t> n = written_message_number(name); n && *n > 65535)
            large.push_back(*n);
    });
    if (!listed) return listed;
    MessageNumbers numbers;
    numbers.next = highest + 1;
    for (const std::uint32_t n : large)
        if (n >= numbers.next) numbers.taken.insert(n);
    return numbers;
}

void open_outbound_directories(DosFs& fs, OutboundDirectories& dirs, std::string_view mail_dir,
                               std::optional<std::uint32_t> list_from) {
    if (!dirs.hold.is_open()) open_hold(fs, dirs);
    if (dirs.mail.is_open()) return;
    Result<Directory> mail = fs.open_directory(mail_dir.empty() ? std::string_view(".") : mail_dir);
    if (!mail) {
        dirs.mail_error = mail.status();
        return;
    }
    dirs.mail = std::move(*mail);
    dirs.mail_error = Status::ok();
    if (!list_from) return;
    // A listing that fails leaves no numbers known to be taken: the exclusive create still
    // protects every file spelt as the writer spells it.
    (void)dirs.mail.for_each_file("*.msg", [&](std::string_view name) {
        if (const std::optional<std::uint32_t> n = written_message_number(name); n && *n >= *list_from)
            dirs.taken_numbers.insert(*n);
    });
}

}  // namespace marl
