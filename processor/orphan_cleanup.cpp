#include "processor/orphan_cleanup.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <optional>

#include "shared/dos/drive_map.h"
#include "shared/dos/wildcard.h"
#include "shared/records/bso_outbound.h"
#include "shared/records/bso_references.h"

namespace marl {

namespace {

constexpr std::size_t kTicNameLength = 12;  // "VQnnnnnn.TIC"
constexpr std::size_t kStemLength = 8;

// Reads up to `buffer.size()` bytes from the start; the count read, or nothing when the message
// is gone (sent and deleted since the listing).
Result<std::optional<std::size_t>> read_message_start(DosFs& fs, const std::string& path,
                                                      std::span<std::uint8_t> buffer) {
    auto file = fs.open(path, OpenMode::Read);
    if (!file) {
        if (file.status().error_code() == ENOENT) return std::optional<std::size_t>{};
        return file.status();
    }
    auto got = file->read_at(0, buffer);
    if (!got) return got.status();
    return std::optional<std::size_t>{*got};
}

// Whether the file was modified after `after_ns`; a file that cannot be looked at is not.
bool modified_after(DosFs& fs, const std::string& path, std::int64_t after_ns) {
    Result<std::string> host = fs.host_path(path);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return false;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec > after_ns;
}

}  // namespace

std::optional<std::unordered_set<std::string>> read_protected_names(DosFs& fs,
                                                                    std::string_view mail_dir,
                                                                    std::ostream& log) {
    if (!fs.is_directory(mail_dir)) {
        log << "Netmail directory " << mail_dir << " not found, no old tic deleted\n";
        return std::nullopt;
    }
    auto messages = fs.find(mail_dir, "*.MSG");
    if (!messages) {
        log << "Unable to list " << mail_dir << ": " << messages.status().message()
            << ", no old tic deleted\n";
        return std::nullopt;
    }
    std::unordered_set<std::string> names;
    names.reserve(messages->size());
    std::array<std::uint8_t, kMessageReadSize> buffer{};
    for (const DirEntry& message : *messages) {
        const std::string path = join_dos_path(mail_dir, message.name);
        auto got = read_message_start(fs, path, buffer);
        if (!got) {
            log << "Unable to read " << path << ": " << got.status().message()
                << ", no old tic deleted\n";
            return std::nullopt;
        }
        if (!got->has_value()) continue;
        if (**got < kMessageHeaderSize) {
            log << "Message " << path << " is shorter than its header, no old tic deleted\n";
            return std::nullopt;
        }
        const std::string_view field(reinterpret_cast<const char*>(buffer.data()) + kSubjectOffset,
                                     kSubjectWidth);
        std::string name = tic_named_by_subject(field.substr(0, field.find('\0')));
        if (!name.empty()) names.insert(std::move(name));
    }
    return names;
}

namespace {

// The names the flow files and the pending list protect; false (said on `log`) when either
// cannot be read.
bool add_outbound_names(DosFs& fs, const TicReferences& references,
                        std::unordered_set<std::string>& names, std::ostream& log) {
    auto flows = tics_named_by_flow_files(fs, *references.outbound);
    if (!flows) {
        log << "Unable to read the outbound " << references.outbound->root << ": "
            << flows.status().message() << ", no old tic deleted\n";
        return false;
    }
    auto pending = tics_named_by_pending(fs, references.pending_list);
    if (!pending) {
        log << "Unable to read the pending list " << references.pending_list << ": "
            << pending.status().message() << ", no old tic deleted\n";
        return false;
    }
    names.merge(*flows);
    names.merge(*pending);
    return true;
}

}  // namespace

std::string tic_named_by_subject(std::string_view subject) {
    const auto dot = subject.find(".TIC");
    if (dot == std::string_view::npos || dot < kStemLength) return {};
    return ascii_upper(subject.substr(dot - kStemLength, kTicNameLength));
}

TicReferences tic_references(const NodeSettings& settings, std::string_view config_dir) {
    TicReferences references;
    references.messages = settings.writes_msg() ? TicReferences::Messages::Required
                                                : TicReferences::Messages::WhenPresent;
    if (settings.writes_bso()) {
        references.outbound = bso_place(settings, config_dir);
        references.pending_list = pending_list_path(config_dir);
    }
    return references;
}

OrphanCleanupResult del_old_tics(DosFs& fs, std::string_view mail_dir, std::string_view hold_dir,
                                 std::ostream& console, std::ostream& log,
                                 std::int64_t spare_after_ns) {
    return del_old_tics(fs, mail_dir, hold_dir, TicReferences{}, console, log, spare_after_ns);
}

OrphanCleanupResult del_old_tics(DosFs& fs, std::string_view mail_dir, std::string_view hold_dir,
                                 const TicReferences& references, std::ostream& console,
                                 std::ostream& log, std::int64_t spare_after_ns) {
    OrphanCleanupResult result;
    const bool read_messages =
        references.messages == TicReferences::Messages::Required ||
        (references.messages == TicReferences::Messages::WhenPresent && fs.is_directory(mail_dir));
    auto protected_names = read_messages ? read_protected_names(fs, mail_dir, log)
                                         : std::unordered_set<std::string>{};
    if (protected_names && references.outbound &&
        !add_outbound_names(fs, references, *protected_names, log)) {
        protected_names.reset();
    }
    if (!protected_names) {
        result.withheld = true;
        return result;
    }
    auto tics = fs.find(hold_dir, "*.TIC");
    if (!tics) {
        log << "Unable to list " << hold_dir << ": " << tics.status().message() << "\n";
        return result;
    }
    for (const DirEntry& tic : *tics) {
        // A name of another length than 12 can never be one a message carries.
        if (tic.name.size() == kTicNameLength &&
            protected_names->count(ascii_upper(tic.name)) != 0) {
            continue;
        }
        if (spare_after_ns != 0 &&
            modified_after(fs, join_dos_path(hold_dir, tic.name), spare_after_ns)) {
            continue;
        }
        console << "  Deleting orphan tic " << tic.name << "\r\n";
        if (Status st = fs.remove(join_dos_path(hold_dir, tic.name)); !st) {
            log << "Unable to delete " << tic.name << ": " << st.message() << "\n";
            continue;
        }
        ++result.deleted;
    }
    return result;
}

}  // namespace marl
