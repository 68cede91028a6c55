#include "processor/host_file_base.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "shared/dos/dos_stamp.h"
#include "shared/records/file_base_records.h"
#include "shared/records/files_bbs.h"
#include "shared/records/node_settings.h"
#include "shared/records/packed_date.h"
#include "shared/records/tic_parser.h"

namespace marl {

namespace {

// FltLength counts the NUL in 16 bits, so a longer description could not be found again through
// its record; it is stored cut to what the record can describe.
constexpr std::size_t kMaxDescription = std::numeric_limits<std::uint16_t>::max() - 1;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::uint16_t host_date_of_stamp(std::uint16_t dos_date) {
    return dat2int(static_cast<std::uint16_t>(dos_year(dos_date)),
                   static_cast<std::uint16_t>(dos_month(dos_date)),
                   static_cast<std::uint16_t>(dos_day(dos_date)));
}

std::uint16_t host_date_of_day(const std::tm& day) {
    return dat2int(static_cast<std::uint16_t>(day.tm_year + 1900),
                   static_cast<std::uint16_t>(day.tm_mon + 1), static_cast<std::uint16_t>(day.tm_mday));
}

struct Failure {
    std::string path;
    std::string why;  // the system's reason
    bool opening = false;
    bool listing = false;  // the file itself cannot be listed
};

void report(std::ostream& log, const Failure& f) {
    if (f.opening) {
        log << "Unable to Open " << f.path << "\n" << "  " << f.why << "\n";
    } else if (f.listing) {
        log << "Unable to list " << f.path << ": " << f.why << "\n";
    } else {
        log << "Unable to write " << f.path << ": " << f.why << "\n";
    }
}

// One append of the entry: its file, its bytes and where they go.
struct Append {
    std::string path;  // the path text, as reported
    File file;
    std::string bytes;
    std::uint64_t offset = 0;
    bool done = false;  // found whole at its recorded place
};

std::optional<Failure> open_append(DosFs& fs, const std::string& path, Share share, Append& out) {
    auto file = fs.open(path, OpenMode::ReadWriteCreate, share, RetryPolicy::eleven());
    if (!file) return Failure{path, file.status().message(), true};
    out.path = path;
    out.file = std::move(*file);
    return std::nullopt;
}

// Where the append goes. A first attempt appends at the end. A repeated one looks at its
// recorded place: its bytes whole there mean done; a cut-short start of them (or nothing) there,
// with nothing after, is cut back and written again there; anything else means another program
// appended since, and the append goes to the end.
std::optional<Failure> place(Append& a, const std::vector<BaseAppend>& resume, std::size_t index) {
    auto size = a.file.size();
    if (!size) return Failure{a.path, size.status().message()};
    a.offset = *size;
    if (index >= resume.size()) return std::nullopt;
    const std::uint64_t at = resume[index].offset;
    if (at > *size) return std::nullopt;
    const std::uint64_t present = std::min<std::uint64_t>(*size - at, a.bytes.size());
    std::string found(static_cast<std::size_t>(present), '\0');
    auto got = a.file.read_at(at, {reinterpret_cast<std::uint8_t*>(found.data()), found.size()});
    if (!got) return Failure{a.path, got.status().message()};
    if (*got != present || a.bytes.compare(0, found.size(), found) != 0) return std::nullopt;
    if (present == a.bytes.size()) {
        a.offset = at;
        a.done = true;
    } else if (at + present == *size) {
        a.offset = at;
    }
    return std::nullopt;
}

// Writes the append at its offset; a write that fails half way is cut back to it.
std::optional<Failure> write_append(Append& a) {
    if (a.done) return std::nullopt;
    auto size = a.file.size();
    if (!size) return Failure{a.path, size.status().message()};
    Status st = *size > a.offset ? a.file.set_length(a.offset) : Status::ok();
    if (st) st = a.file.seek(a.offset);
    if (st) st = a.file.write_all(as_bytes(a.bytes));
    if (!st) {
        (void)a.file.set_length(a.offset);  // no half record; the write error is reported
        return Failure{a.path, st.message()};
    }
    return std::nullopt;
}

std::optional<Failure> close_all(std::vector<Append>& appends) {
    std::optional<Failure> first;
    for (Append& a : appends) {
        if (Status st = a.file.close(); !st && !first) first = Failure{a.path, st.message()};
    }
    return first;
}

std::optional<Failure> tell(const WriteDataAttempt& at, std::time_t when,
                            const std::vector<Append>& appends) {
    if (!at.before_writing) return std::nullopt;
    std::vector<BaseAppend> places;
    for (const Append& a : appends) places.push_back({a.path, a.offset});
    if (Status st = at.before_writing(when, places); !st) {
        return Failure{"the work journal", st.message()};
    }
    return std::nullopt;
}

std::optional<Failure> append_to_host_base(DosFs& fs, const WriteDataInput& in,
                                           const WriteDataAttempt& at, const DirEntry& stored, std::time_t when,
                                           const std::tm& today) {
    const TICAREA& area = in.TicArea;
    // A size the records cannot hold is refused, not cut: a listing with a wrong size would send
    // callers a file other than the one listed.
    if (stored.size > kMaxListedFileSize) {
        return Failure{std::string(in.move), "the file is " + std::to_string(stored.size) +
                                                 " bytes, more than the host file base can list (" +
                                                 std::to_string(kMaxListedFileSize) + ")",
                       false, true};
    }
    std::vector<Append> appends(3);
    Append& text = appends[0];
    Append& header_file = appends[1];
    Append& index_file = appends[2];

    // Every file of the entry is opened before anything is written, so a file that cannot be
    // opened leaves no part of the entry behind. The deny-write lock on the FLT file is held
    // until the last record is written (the Files close at the end of this scope).
    if (auto f = open_append(fs, flt_path(in.filepath, area.num), Share::DenyWrite, text)) return f;
    if (auto f = open_append(fs, flh_path(in.filepath, area.num), Share::DenyNone, header_file))
        return f;
    if (auto f = open_append(fs, ffidx_path(in.fastidx), Share::DenyNone, index_file)) return f;

    text.bytes = listed_description(host_description_of(in.tickout));
    text.bytes += '\0';
    if (auto f = place(text, at.resume, 0)) return f;
    if (text.offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return Failure{text.path, "the file is too large for a description offset"};
    }

    FileLineRecord header;
    header.FltStart = static_cast<std::int32_t>(text.offset);
    header.FltLength = static_cast<std::uint16_t>(text.bytes.size());
    header.FileName = stored.name;
    header.FilePath = area.fpr;
    header.FSize = static_cast<std::int32_t>(stored.size);
    header.FDate = host_date_of_stamp(stored.stamp.date);
    header.ArrivalDate = host_date_of_day(today);
    header.Uploader = uploader_text(area.name.str());
    const auto header_bytes = header.encode();
    header_file.bytes.assign(header_bytes.begin(), header_bytes.end());
    if (auto f = place(header_file, at.resume, 1)) return f;

    FastIndexRecord index;
    index.Name = stored.name;
    index.FilePath = area.fpr;
    index.FileSize = static_cast<std::int32_t>(stored.size);
    const auto index_bytes = index.encode();
    index_file.bytes.assign(index_bytes.begin(), index_bytes.end());
    if (auto f = place(index_file, at.resume, 2)) return f;

    if (auto f = tell(at, when, appends)) return f;
    for (Append& a : appends) {
        if (auto f = write_append(a)) return f;
    }
    return close_all(appends);
}

// The whole file, from its start.
Result<std::string> read_whole(File& file) {
    Result<std::uint64_t> size = file.size();
    if (!size) return size.status();
    std::string text(static_cast<std::size_t>(*size), '\0');
    Result<std::size_t> got = file.read_at(0, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
    if (!got) return got.status();
    text.resize(*got);
    return text;
}

// The listing without what an earlier attempt of this entry appended at `resume` (its bytes, or
// a cut-short start of them, with nothing after), which the edit writes anew.
std::string_view without_earlier_append(std::string_view listing, std::string_view entry,
                                        const std::vector<BaseAppend>& resume) {
    if (resume.empty() || resume[0].offset > listing.size()) return listing;
    const std::size_t at = static_cast<std::size_t>(resume[0].offset);
    const std::string_view tail = listing.substr(at);
    if (tail.size() > entry.size() || entry.substr(0, tail.size()) != tail) return listing;
    return listing.substr(0, at);
}

// The entries of `names` taken out of the listing at `path` and `replacement` put in place of
// the first (or at the end), written anew and renamed into place under a deny-write lock.
Result<std::size_t> rewrite_listing(DosFs& fs, std::string_view path,
                                    const std::vector<std::string_view>& names,
                                    std::string_view replacement,
                                    const std::vector<BaseAppend>& resume) {
    Result<File> file = fs.open(path, OpenMode::ReadWrite, Share::DenyWrite, RetryPolicy::eleven());
    if (!file) return file.status();
    Result<std::string> listing = read_whole(*file);
    if (!listing) return listing.status();
    const ListingEdit edit =
        edit_listing(without_earlier_append(*listing, replacement, resume), names, replacement);
    if (edit.removed == 0 && replacement.empty()) {
        if (Status st = file->close(); !st) return st;
        return std::size_t{0};
    }
    // The lock is held across the replacement, so that no append slips in between.
    if (Status st = fs.replace_file_atomically(path, as_bytes(edit.text)); !st) return st;
    if (Status st = file->close(); !st) return st;
    return edit.removed;
}

std::optional<Failure> append_to_files_bbs(DosFs& fs, const WriteDataInput& in,
                                           const WriteDataAttempt& at, std::time_t when) {
    std::vector<Append> appends(1);
    Append& list = appends[0];
    const std::string path = std::string(in.TicArea.move.str()) + "FILES.BBS";
    if (auto f = open_append(fs, path, Share::DenyNone, list)) return f;
    list.bytes = files_bbs_entry_of(in.tickout, in.continuation_prefix);
    // A file that replaced one of its name takes that file's entry: the old entry goes (with its
    // continuation lines) and the new one stands in its place.
    Result<std::string> listing = read_whole(list.file);
    if (!listing) return Failure{path, listing.status().message()};
    if (lists_entry(without_earlier_append(*listing, list.bytes, at.resume),
                    in.tickout.file_name())) {
        (void)list.file.close();  // opened for the look only: the rewrite opens it again
        Result<std::size_t> rewritten =
            rewrite_listing(fs, path, {in.tickout.file_name()}, list.bytes, at.resume);
        if (!rewritten) return Failure{path, rewritten.status().message()};
        return std::nullopt;
    }
    if (auto f = place(list, at.resume, 0)) return f;
    if (auto f = tell(at, when, appends)) return f;
    if (auto f = write_append(list)) return f;
    return close_all(appends);
}

WriteDataResult deferred(std::ostream& log, const Failure& f, WriteDataResult result) {
    report(log, f);
    result.outcome = WriteDataOutcome::Deferred;
    result.reason = f.path + ": " + f.why;
    return result;
}

}  // namespace

static_assert(kDefaultContinuationPrefix.size() == kDescriptionColumn);

std::string files_bbs_entry_of(const TicRecord& tic, std::string_view prefix) {
    std::vector<std::string_view> descriptions;
    if (!tic.desc.empty()) descriptions.push_back(tic.description());
    for (const std::string_view more : keyword_values(tic.more_desc, "Desc"))
        descriptions.push_back(more);
    return files_bbs_entry(tic.file_name(), descriptions, keyword_values(tic.extra, "LDesc"),
                           prefix);
}

std::string host_description_of(const TicRecord& tic) {
    std::string text(tic.description());
    for (const std::string_view more : keyword_values(tic.more_desc, "Desc"))
        text.append(" ").append(more);
    if (text.size() > kMaxDescription) text.resize(kMaxDescription);
    return text;
}

Result<std::size_t> remove_listed_entries(DosFs& fs, std::string_view path,
                                          const std::vector<std::string_view>& names) {
    if (!fs.exists(path)) return std::size_t{0};
    return rewrite_listing(fs, path, names, {}, {});
}

WriteDataResult write_data(DosFs& fs, Clock& clock, const WriteDataInput& in, std::ostream& log,
                           const WriteDataAttempt& at) {
    WriteDataResult result;
    if (in.TicArea.num == 0) {
        const std::time_t when = at.resume_time ? *at.resume_time : 0;
        if (auto failed = append_to_files_bbs(fs, in, at, when)) return deferred(log, *failed, result);
        return result;
    }

    auto stored = fs.stat(in.move);
    if (!stored) {
        log << "Unable to find " << in.move << ": " << stored.status().message() << "\n";
        result.outcome = WriteDataOutcome::Deferred;
        result.reason = stored.status().message();
        return result;
    }
    result.curtime = at.resume_time ? *at.resume_time : clock.now();
    const std::tm today = clock.local(*result.curtime);
    if (auto failed = append_to_host_base(fs, in, at, *stored, *result.curtime, today)) {
        return deferred(log, *failed, result);
    }
    return result;
}

}  // namespace marl
