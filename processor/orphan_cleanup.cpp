#include "processor/orphan_cleanup.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <unordered_set>
#include <vector>

#include "shared/dos/node_lock.h"
#include "shared/dos/wildcard.h"
#include "shared/records/bso_outbound.h"
#include "shared/records/bso_references.h"
#include "shared/records/node_directories.h"
#include "shared/records/tic_name_set.h"
#include "shared/records/tic_parser.h"
#include "shared/records/toml_text.h"

namespace marl {

namespace {

constexpr std::size_t kTicNameLength = 12;  // "VQnnnnnn.TIC"
constexpr std::size_t kStemLength = 8;
// How long the clean-up waits for a hatch to finish writing into HOLD (it takes milliseconds).
constexpr std::chrono::seconds kHatchPatience{10};

// The run's own descriptor of a directory when it has one, else the directory opened now.
Result<const Directory*> directory_of(DosFs& fs, const Directory* held, std::string_view path,
                                      std::optional<Directory>& opened) {
    if (held != nullptr && held->is_open()) return held;
    Result<Directory> dir = fs.open_directory(path.empty() ? std::string_view(".") : path);
    if (!dir) return dir.status();
    opened = std::move(*dir);
    return &*opened;
}

// Whether the file in `dir` was modified after `after_ns` (0: never); a file that cannot be
// looked at is not. Asked only of the orphans, so its cost follows their number.
bool modified_after(const Directory& dir, std::string_view name, std::int64_t after_ns) {
    if (after_ns == 0) return false;
    struct stat st {};
    if (::fstatat(dir.fd(), std::string(name).c_str(), &st, 0) != 0) return false;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec > after_ns;
}

// Reads up to `buffer.size()` bytes from the start; the count read, or nothing when the message
// is gone (sent and deleted since the listing).
Result<std::optional<std::size_t>> read_message_start(const Directory& dir, std::string_view name,
                                                      std::span<std::uint8_t> buffer) {
    auto file = dir.open_read(name);
    if (!file) {
        if (file.status().error_code() == ENOENT) return std::optional<std::size_t>{};
        return file.status();
    }
    auto got = file->read_at(0, buffer);
    if (!got) return got.status();
    return std::optional<std::size_t>{*got};
}

}  // namespace

std::optional<TicNameSet> read_protected_names(DosFs& fs, std::string_view mail_dir,
                                               std::ostream& log,
                                               const OutboundDirectories* written) {
    std::optional<Directory> opened;
    Result<const Directory*> mail =
        directory_of(fs, written ? &written->mail : nullptr, mail_dir, opened);
    if (!mail) {
        const int err = mail.status().error_code();
        if (err == ENOENT || err == ENOTDIR)
            log << "Netmail directory " << mail_dir << " not found, no old tic deleted\n";
        else
            log << "Unable to list " << mail_dir << ": " << mail.status().message()
                << ", no old tic deleted\n";
        return std::nullopt;
    }
    TicNameSet names;
    std::optional<std::string> failure;  // the first message that could not be read
    std::array<std::uint8_t, kMessageReadSize> buffer{};
    Status listed = (*mail)->for_each_file("*.MSG", [&](std::string_view name) {
        if (failure || (written != nullptr && written->wrote_message(name))) return;
        const std::string path = (*mail)->path_of(name);
        auto got = read_message_start(**mail, name, buffer);
        if (!got) {
            failure = "Unable to read " + path + ": " + got.status().message();
            return;
        }
        if (!got->has_value()) return;
        if (**got < kMessageHeaderSize) {
            failure = "Message " + path + " is shorter than its header";
            return;
        }
        const std::string_view field(reinterpret_cast<const char*>(buffer.data()) + kSubjectOffset,
                                     kSubjectWidth);
        const std::string tic = tic_named_by_subject(field.substr(0, field.find('\0')));
        if (!tic.empty()) names.insert(tic);
    });
    if (!listed) failure = "Unable to list " + std::string(mail_dir) + ": " + listed.message();
    if (failure) {
        log << *failure << ", no old tic deleted\n";
        return std::nullopt;
    }
    return names;
}

std::string tic_named_by_subject(std::string_view subject) {
    const auto dot = subject.find(".TIC");
    if (dot == std::string_view::npos || dot < kStemLength) return {};
    return ascii_upper(subject.substr(dot - kStemLength, kTicNameLength));
}

namespace {

// The names the flow files and the pending list protect; false (said on `log`) when either
// cannot be read.
bool add_outbound_names(DosFs& fs, const TicReferences& references, TicNameSet& names,
                        std::ostream& log) {
    auto flows = tics_named_by_flow_files(fs, *references.outbound, log);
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
    for (const std::string& name : *flows) names.insert(name);
    for (const std::string& name : *pending) names.insert(name);
    return true;
}

// The spool's files (hatch/hatch_spool.h): S/NAME and S/<n>/NAME, as paths under `spool`.
std::vector<std::filesystem::path> spooled_files(const std::filesystem::path& spool) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(spool, ec)) {
        if (entry.is_directory(ec)) {
            for (const auto& inner : std::filesystem::directory_iterator(entry.path(), ec)) {
                if (inner.is_regular_file(ec)) files.push_back(inner.path());
            }
        } else if (entry.is_regular_file(ec)) {
            files.push_back(entry.path());
        }
    }
    return files;
}

// Removes the spooled files that no TIC in HOLD names any more: every message or flow line that
// attaches one carries a TIC of the hatch that names it, and the orphan clean-up has just
// removed the TICs that nothing carries. Called with HOLD locked against hatches.
void sweep_spool(DosFs& fs, const Directory& hold, std::ostream& log) {
    const std::filesystem::path spool = std::filesystem::path(fs.cwd()) / kSpoolDir;
    const std::vector<std::filesystem::path> files = spooled_files(spool);
    if (files.empty()) return;  // HOLD's TICs are read only while something waits
    std::unordered_set<std::string> named;
    std::vector<std::uint8_t> buffer(64 * 1024);  // a TIC of ours is far shorter
    Status listed = hold.for_each_file("*.TIC", [&](std::string_view name) {
        Result<File> tic = hold.open_read(name);
        if (!tic) return;
        Result<std::size_t> got = tic->read_at(0, buffer);
        if (!got) return;
        named.insert(ascii_upper(parse_tic({buffer.data(), *got}).file_name()));
    });
    if (!listed) {
        log << "Unable to list " << hold.path() << ": " << listed.message()
            << ", no spooled file deleted\n";
        return;
    }
    for (const std::filesystem::path& file : files) {
        if (named.count(ascii_upper(file.filename().string())) != 0) continue;
        std::error_code ec;
        if (!std::filesystem::remove(file, ec)) {
            log << "Unable to delete " << file.string() << ": " << ec.message() << "\n";
            continue;
        }
        log << "Deleted spooled file " << file.string() << ": no TIC names it any more\n";
        if (file.parent_path() != spool) std::filesystem::remove(file.parent_path(), ec);  // if empty
    }
}

}  // namespace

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
                                 const OutboundDirectories* written, std::int64_t spare_after_ns,
                                 const TicReferences& references) {
    OrphanCleanupResult result;
    std::optional<Directory> opened;
    Result<const Directory*> hold =
        directory_of(fs, written ? &written->hold : nullptr, hold_dir, opened);
    // A hatch (marlpost) holds HOLD shared from before its first TIC until its last message is
    // written: a TIC of it whose message is not there yet must not look like an orphan. The
    // messages are read and HOLD listed only once no hatch is writing, and none starts meanwhile.
    std::optional<NodeLock> no_hatch_writing;
    if (hold) {
        Result<NodeLock> lock =
            NodeLock::take(fs.cwd(), kHoldLock, NodeLock::Mode::Exclusive, fs.clock(),
                           kHatchPatience, (*hold)->path() + " is in use by a hatch");
        if (!lock) {
            log << "No old tic deleted: " << lock.status().message() << "\n";
            result.withheld = true;
            return result;
        }
        no_hatch_writing.emplace(std::move(*lock));
    }
    const bool read_messages = references.messages == TicReferences::Messages::Required ||
                               fs.is_directory(mail_dir);
    std::optional<TicNameSet> protected_names =
        read_messages ? read_protected_names(fs, mail_dir, log, written) : TicNameSet{};
    if (protected_names && references.outbound &&
        !add_outbound_names(fs, references, *protected_names, log)) {
        protected_names.reset();
    }
    if (!protected_names) {
        result.withheld = true;
        return result;
    }
    if (!hold) {
        // No HOLD holds no TIC.
        const int err = hold.status().error_code();
        if (err != ENOENT && err != ENOTDIR)
            log << "Unable to list " << hold_dir << ": " << hold.status().message() << "\n";
        return result;
    }
    // The orphans are gathered first and deleted after the listing, which then sees every name.
    std::vector<std::string> orphans;
    Status listed = (*hold)->for_each_file("*.TIC", [&](std::string_view name) {
        // A name of another length than 12 can never be one a message carries.
        const bool named = name.size() == kTicNameLength &&
                           (protected_names->contains(name) ||
                            (written != nullptr && written->tics_written.contains(name)));
        if (!named && !modified_after(**hold, name, spare_after_ns)) orphans.emplace_back(name);
    });
    if (!listed) {
        log << "Unable to list " << hold_dir << ": " << listed.message() << "\n";
        return result;
    }
    for (const std::string& name : orphans) {
        // A name anyone who can write HOLD may give: shown escaped, never raw.
        console << ("  Deleting orphan tic " + shown_on_one_line(name) + "\r\n");
        if (Status st = (*hold)->remove(name); !st) {
            log << shown_on_one_line("Unable to delete " + name + ": " + st.message()) << "\n";
            continue;
        }
        ++result.deleted;
    }
    sweep_spool(fs, **hold, log);
    return result;
}

}  // namespace marl
