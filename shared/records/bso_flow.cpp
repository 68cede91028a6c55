#include "shared/records/bso_flow.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <vector>

#include "shared/dos/line_reader.h"

namespace marl {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool has_control_byte(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

enum class BusyTake { Taken, HeldElsewhere };

// How much of a flag is read to find whose it is ("<pid> <host> <program>" is a short line).
constexpr std::size_t kBusyFlagRead = 256;

// A name in the outbound that is no regular file (`what` says what it is) refuses the node's
// forward, deferring it.
Status refused(const std::string& what) {
    return Status::error(what + " (nothing is written through it)", kOutboundNameRefused);
}

// An open of a flow file: a name that is no regular file is refused; other failures stay.
Status as_outbound(const Status& why) {
    const int err = why.error_code();
    return err == kNotRegularFile || err == EISDIR ? refused(why.message()) : why;
}

// The key of a flag in BusyMemory: its host path, whatever spelling led to it.
std::string memory_key(DosFs& fs, const std::string& busy) {
    Result<std::string> host = fs.host_path(busy);
    return host ? *host : busy;
}

// Our flags name their writer: "<pid> <host> <program>". One of them whose process no longer runs
// on this host was left by a run that was killed: it is taken over at once, not after the stale
// age (a flag of another program, or of another host sharing the outbound, only by its age).
bool left_by_dead_run(DosFs& fs, const std::string& busy, const ProcessIdentity& me) {
    Result<File> file = fs.open_regular(busy, OpenMode::Read);
    if (!file) return false;
    std::array<std::uint8_t, kBusyFlagRead> buffer{};
    Result<std::size_t> got = file->read_at(0, buffer);
    if (!got) return false;
    const std::string_view flag(reinterpret_cast<const char*>(buffer.data()), *got);
    const std::size_t first = flag.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : flag.find(' ', first + 1);
    if (second == std::string_view::npos) return false;
    long pid = 0;
    const auto [end, error] = std::from_chars(flag.data(), flag.data() + first, pid);
    if (error != std::errc{} || end != flag.data() + first) return false;
    const std::string_view host = flag.substr(first + 1, second - first - 1);
    const bool ours = flag.substr(second + 1).starts_with(kBusyOwnerPrefix);
    return ours && !me.host.empty() && host == me.host && pid != me.pid && !process_running(pid);
}

// A flag that is no regular file (a directory, a link, a pipe): held until it is stale, then
// removed as such (a link or pipe unlinked, never what it leads to; a directory only when it is
// empty). What cannot be taken over is named once per run: only the sysop can end it.
Result<BusyTake> take_irregular_busy(DosFs& fs, const std::string& busy, const DirEntry& flag,
                                     std::time_t age, std::uint32_t stale_minutes,
                                     std::ostream& log, BusyMemory* memory) {
    const std::string_view what = file_type_text(flag.type);
    const bool stale = age >= static_cast<std::time_t>(stale_minutes) * 60;
    Status removed = Status::ok();
    if (stale) {
        removed = flag.type == FileType::Directory ? fs.remove_directory(busy) : fs.remove(busy);
        if (removed || removed.error_code() == ENOENT) {
            log << "  Taking over the stale busy flag " << busy << " (" << what << ", "
                << age / 60 << " minutes old)\n";
            return BusyTake::Taken;
        }
    }
    if (memory == nullptr || memory->named.insert(memory_key(fs, busy)).second) {
        if (stale)
            log << "  The busy flag " << busy << " is " << what << " that cannot be taken over ("
                << removed.message() << "): the node stays busy until the sysop removes it\n";
        else
            log << "  The busy flag " << busy << " is " << what << ", not a file: the node counts "
                << "as busy until it is " << stale_minutes << " minutes old\n";
    }
    return BusyTake::HeldElsewhere;
}

// One attempt at the busy flag: created, held by a live process, or stale and taken over.
Result<BusyTake> try_take_busy(DosFs& fs, const FlowFile& flow, std::uint32_t stale_minutes,
                               std::string_view owner, std::ostream& log, BusyMemory* memory) {
    const std::string busy = flow.busy_path();
    const ProcessIdentity me = this_process();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Created exclusively and whole (written under a temporary name, linked into place
        // without replacing: the O_EXCL of a file with contents), so a run killed at any moment
        // never leaves an empty flag that cannot say whose it was.
        const std::string text = busy_flag_text(me, owner);
        const Status created = fs.write_new_file_atomically(
            busy, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        if (created) return BusyTake::Taken;
        if (created.error_code() != EEXIST) return created;
        // The flag itself, not what a link would lead to.
        Result<DirEntry> flag = fs.stat(busy, Links::Refuse);
        if (!flag) {
            if (flag.status().error_code() == ENOENT) continue;  // removed meanwhile: try again
            return flag.status();
        }
        const std::time_t age = fs.clock().now() - flag->modified;
        if (flag->type != FileType::Regular) {
            Result<BusyTake> taken =
                take_irregular_busy(fs, busy, *flag, age, stale_minutes, log, memory);
            if (!taken || *taken == BusyTake::HeldElsewhere) return taken;
            continue;
        }
        if (left_by_dead_run(fs, busy, me)) {
            log << "  Taking over the busy flag " << busy << " of a run that is gone\n";
        } else if (age >= static_cast<std::time_t>(stale_minutes) * 60) {
            log << "  Taking over the stale busy flag " << busy << " (" << age / 60
                << " minutes old)\n";
        } else {
            return BusyTake::HeldElsewhere;
        }
        if (Status removed = fs.remove(busy); !removed && removed.error_code() != ENOENT)
            return removed;
    }
    return BusyTake::HeldElsewhere;
}

// Whether the flow file lists the TIC already, and the last byte it ends with.
struct FlowEnd {
    bool listed = false;
    char last = '\n';
};

Result<FlowEnd> look_at_flow(File& current, const FlowLines& lines, FlowRepeat repeat,
                             std::ostream& log) {
    FlowEnd end;
    if (repeat == FlowRepeat::MaybeDone) {
        Status read = for_each_flow_line(current, [&](std::string_view line) {
            end.listed = end.listed || flow_line_lists_tic(line, lines.tic);
        }, log);
        if (!read) return read;
        if (end.listed) return end;
    }
    Result<std::uint64_t> size = current.size();
    if (!size) return size.status();
    std::uint8_t byte = '\n';
    if (*size > 0) {
        Result<std::size_t> got = current.read_at(*size - 1, {&byte, 1});
        if (!got) return got.status();
    }
    end.last = static_cast<char>(byte);
    return end;
}

// The directories made by us (another zone's, a point's): a link put in the place of one would
// lead the flow file elsewhere. Looked at before they are made (a missing one is then no fault)
// and after.
Status check_own_directories(DosFs& fs, const FlowFile& flow, bool made) {
    for (const std::string& path : flow.own_dirs) {
        Result<DirEntry> dir = fs.stat(path, Links::Refuse);
        if (!dir && !made && dir.status().error_code() == ENOENT) continue;
        if (!dir) return dir.status();
        if (dir->type != FileType::Directory)
            return refused(path + " is " + std::string(file_type_text(dir->type)) +
                           ", not a directory");
    }
    return Status::ok();
}

}  // namespace

Result<std::string> read_whole(File& file) {
    std::string text;
    std::vector<std::uint8_t> buffer(16384);
    for (std::uint64_t offset = 0;;) {
        Result<std::size_t> got = file.read_at(offset, buffer);
        if (!got) return got.status();
        if (*got == 0) return text;
        text.append(reinterpret_cast<const char*>(buffer.data()), *got);
        offset += *got;
    }
}

Status for_each_flow_line(File& file, const std::function<void(std::string_view)>& line,
                          std::ostream& log) {
    return for_each_line(
        file, kMaxFlowLine,
        [&](std::string_view text) {
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            line(text);
        },
        [&](const LongLine& skipped) {
            log << "  A line of " << skipped.length << " bytes at offset " << skipped.offset
                << " of " << file.path() << " skipped (longer than " << kMaxFlowLine << ")\n";
        });
}

std::string busy_flag_text(const ProcessIdentity& writer, std::string_view owner) {
    return std::to_string(writer.pid) + " " + writer.host + " " + std::string(owner) + "\n";
}

std::string flow_lines_text(const FlowLines& lines) {
    return lines.file + "\n^" + lines.tic + "\n";
}

Status check_flow_lines(const FlowLines& lines) {
    for (const std::string* path : {&lines.file, &lines.tic}) {
        if (path->empty() || path->front() != '/')
            return Status::error("path not absolute, cannot stand in a flow file: " + *path);
        if (has_control_byte(*path))
            return Status::error("path with a control character, cannot stand in a flow file: " +
                                 *path);
    }
    return Status::ok();
}

bool flow_line_lists_tic(std::string_view line, std::string_view tic_path) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '~') line.remove_prefix(1);
    return !line.empty() && line.front() == '^' && line.substr(1) == tic_path;
}

bool flow_lists_tic(std::string_view flow_text, std::string_view tic_path) {
    while (!flow_text.empty()) {
        const std::size_t eol = flow_text.find('\n');
        if (flow_line_lists_tic(flow_text.substr(0, eol), tic_path)) return true;
        flow_text = eol == std::string_view::npos ? std::string_view{} : flow_text.substr(eol + 1);
    }
    return false;
}

Result<FlowAppend> append_flow_lines(DosFs& fs, const FlowFile& flow, const FlowLines& lines,
                                     FlowRepeat repeat, std::uint32_t stale_minutes,
                                     std::chrono::milliseconds wait, std::string_view owner,
                                     std::ostream& log, BusyMemory* memory) {
    if (Status ok = check_flow_lines(lines); !ok) return ok;
    // binkd adds and removes files here (and a point's directory): what a listing cached earlier
    // says is out of date.
    fs.forget(flow.dir);
    if (const std::size_t cut = flow.dir.rfind('/'); cut != std::string::npos)
        fs.forget(flow.dir.substr(0, cut));
    if (Status own = check_own_directories(fs, flow, false); !own) return own;
    if (Status made = fs.make_directory(flow.dir); !made) return made;
    if (Status own = check_own_directories(fs, flow, true); !own) return own;

    // A node the run has waited for in vain already goes to the pending list at once.
    const std::string key = memory ? memory_key(fs, flow.busy_path()) : std::string();
    if (memory != nullptr && memory->waited.contains(key)) wait = std::chrono::milliseconds{0};
    std::chrono::milliseconds waited{0};
    for (;;) {
        Result<BusyTake> taken = try_take_busy(fs, flow, stale_minutes, owner, log, memory);
        if (!taken) return taken.status();
        if (*taken == BusyTake::Taken) break;
        if (waited >= wait) {
            if (memory != nullptr && wait.count() > 0) memory->waited.insert(key);
            return FlowAppend::Busy;
        }
        fs.clock().sleep_for(kBusyPoll);
        waited += kBusyPoll;
        fs.forget(flow.dir);
    }

    Result<FlowAppend> outcome = [&]() -> Result<FlowAppend> {
        // What the flow file ends with (and, for a repeated step, whether it lists the TIC); the
        // lines themselves go in by an append, which never writes over bytes already there.
        char last = '\n';
        if (Result<File> current = fs.open_regular(flow.flow_path(), OpenMode::Read); current) {
            Result<FlowEnd> end = look_at_flow(*current, lines, repeat, log);
            if (!end) return end.status();
            if (end->listed) return FlowAppend::AlreadyListed;
            last = end->last;
        } else if (current.status().error_code() != ENOENT) {
            return as_outbound(current.status());
        }
        // A flow file whose last line lacks its end (written by hand, say) must not run into ours.
        std::string text = flow_lines_text(lines);
        if (last != '\n') text.insert(0, "\n");
        Result<File> file = fs.open_regular(flow.flow_path(), OpenMode::Append);
        if (!file) return as_outbound(file.status());
        if (Status written = file->write_all(bytes_of(text)); !written) return written;
        if (Status closed = file->close(); !closed) return closed;
        return FlowAppend::Appended;
    }();

    if (Status released = fs.remove(flow.busy_path()); !released) {
        const std::string what = "cannot remove the busy flag " + flow.busy_path() + ": " +
                                 released.message();
        if (!outcome) return Status::error(outcome.status().message() + "; " + what);
        // The lines are in place; the flag left behind holds the node until it goes stale.
        log << "  " << what << "\n";
    }
    return outcome;
}

}  // namespace marl
