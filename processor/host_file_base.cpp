#include "processor/host_file_base.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "shared/dos/dos_stamp.h"
#include "shared/records/file_base_records.h"
#include "shared/records/packed_date.h"

namespace marl {

namespace {

// FltLength counts the NUL in 16 bits, so a longer description could not be found again through
// its record; it is stored cut to what the record can describe.
constexpr std::size_t kMaxDescription = std::numeric_limits<std::uint16_t>::max() - 1;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::int32_t clamp_i32(std::uint64_t value) {
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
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
    std::string why;  // empty: the open failed
};

void report(std::ostream& log, const Failure& f) {
    if (f.why.empty()) {
        log << "Unable to Open " << f.path << "\n";
    } else {
        log << "Unable to write " << f.path << ": " << f.why << "\n";
    }
}

// Appends one record to a file opened without a lock (FLH, FFIDX.BBS).
std::optional<Failure> append_record(DosFs& fs, const std::string& path,
                                     std::span<const std::uint8_t> record) {
    auto file = fs.open(path, OpenMode::ReadWriteCreate, Share::DenyNone, RetryPolicy::eleven());
    if (!file) return Failure{path, {}};
    auto end = file->seek_end();
    if (!end) return Failure{path, end.status().message()};
    if (Status st = file->write_all(record); !st) {
        (void)file->set_length(*end);  // take a torn record back out; the write error is reported
        return Failure{path, st.message()};
    }
    if (Status st = file->close(); !st) return Failure{path, st.message()};
    return std::nullopt;
}

std::optional<Failure> append_to_host_base(DosFs& fs, const WriteDataInput& in,
                                           const DirEntry& stored, const std::tm& today) {
    const TICAREA& area = in.TicArea;
    const std::string flt = flt_path(in.filepath, area.num);
    const std::string flh = flh_path(in.filepath, area.num);

    std::string description(in.tickout.description().substr(0, kMaxDescription));
    description += '\0';

    // The deny-write lock on the FLT file is held until the FLH record is written (the File
    // closes at the end of this scope, or on any early return).
    auto text = fs.open(flt, OpenMode::ReadWriteCreate, Share::DenyWrite, RetryPolicy::eleven());
    if (!text) return Failure{flt, {}};
    auto offset = text->seek_end();
    if (!offset) return Failure{flt, offset.status().message()};
    if (*offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return Failure{flt, "the file is too large for a description offset"};
    }
    if (Status st = text->write_all(as_bytes(description)); !st) {
        (void)text->set_length(*offset);  // no half description; the write error is reported
        return Failure{flt, st.message()};
    }

    FileLineRecord header;
    header.FltStart = static_cast<std::int32_t>(*offset);
    header.FltLength = static_cast<std::uint16_t>(description.size());
    header.FileName = stored.name;
    header.FilePath = area.fpr;
    header.FSize = clamp_i32(stored.size);
    header.FDate = host_date_of_stamp(stored.stamp.date);
    header.ArrivalDate = host_date_of_day(today);
    header.Uploader = uploader_text(area.name.str());
    if (auto failed = append_record(fs, flh, header.encode())) return failed;
    if (Status st = text->close(); !st) return Failure{flt, st.message()};

    FastIndexRecord index;
    index.Name = stored.name;
    index.FilePath = area.fpr;
    index.FileSize = clamp_i32(stored.size);
    return append_record(fs, ffidx_path(in.fastidx), index.encode());
}

WriteDataOutcome append_to_files_bbs(DosFs& fs, const WriteDataInput& in, std::ostream& log) {
    const std::string path = std::string(in.TicArea.move.str()) + "FILES.BBS";
    auto file = fs.open(path, OpenMode::Append);
    if (!file) {
        report(log, {path, {}});
        return WriteDataOutcome::Reported;
    }
    const std::string line = files_bbs_line(in.tickout.file_name(), in.tickout.description());
    Status st = file->write_all(as_bytes(line));
    if (st) st = file->close();
    if (!st) {
        report(log, {path, st.message()});
        return WriteDataOutcome::Reported;
    }
    return WriteDataOutcome::Written;
}

}  // namespace

WriteDataResult write_data(DosFs& fs, Clock& clock, const WriteDataInput& in, std::ostream& log) {
    WriteDataResult result;
    if (in.TicArea.num == 0) {
        result.outcome = append_to_files_bbs(fs, in, log);
        return result;
    }

    auto stored = fs.stat(in.move);
    if (!stored) {
        log << "Unable to find " << in.move << ": " << stored.status().message() << "\n";
        result.outcome = WriteDataOutcome::Reported;
        return result;
    }
    result.curtime = clock.now();
    const std::tm today = clock.local(*result.curtime);
    if (auto failed = append_to_host_base(fs, in, *stored, today)) {
        report(log, *failed);
        result.outcome = WriteDataOutcome::FatalAfterForwarding;
    }
    return result;
}

}  // namespace marl
