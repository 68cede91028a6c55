#include "processor/tic_job.h"

#include <array>
#include <cerrno>
#include <charconv>

#include "shared/dos/drive_map.h"

namespace marl {

namespace {

constexpr std::string_view kMagic = "MARLOCK JOB 1";
constexpr std::string_view kClaimed = "claimed";

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> bytes_of_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned v = 0;
        auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, v, 16);
        if (ec != std::errc() || end != hex.data() + 2 * i + 2) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(v);
    }
    return out;
}

// Takes one line (without its LF) off the front of `rest`; nothing when no whole line is left.
std::optional<std::string_view> take_line(std::string_view& rest) {
    const std::size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) return std::nullopt;
    std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf + 1);
    return line;
}

std::pair<std::string_view, std::string_view> split_key(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), line.substr(blank + 1)};
}

std::string encode_claim(const JobClaim& c) {
    std::array<std::uint8_t, TICAREA::kSize> area{};
    c.area.encode(area);
    std::string out(kMagic);
    out += "\ntic " + c.tic + "\nfrom " + c.from + "\nmove " + c.move + "\ntime " +
           std::to_string(static_cast<long long>(c.curtime)) + "\narea " + hex_of(area) +
           "\nbytes " + std::to_string(c.bytes.size()) + "\n";
    out += c.bytes;
    out += "\n";
    out += kClaimed;
    out += "\n";
    return out;
}

// Parses the claim off the front of `rest`; nothing when it is not whole.
std::optional<JobClaim> decode_claim(std::string_view& rest) {
    JobClaim c;
    auto line = take_line(rest);
    if (!line || *line != kMagic) return std::nullopt;
    for (;;) {
        line = take_line(rest);
        if (!line) return std::nullopt;
        auto [key, value] = split_key(*line);
        if (key == "tic") {
            c.tic = value;
        } else if (key == "from") {
            c.from = value;
        } else if (key == "move") {
            c.move = value;
        } else if (key == "time") {
            long long t = 0;
            std::from_chars(value.data(), value.data() + value.size(), t);
            c.curtime = static_cast<std::time_t>(t);
        } else if (key == "area") {
            auto bytes = bytes_of_hex(value);
            if (!bytes || bytes->size() != TICAREA::kSize) return std::nullopt;
            c.area = TICAREA::decode(*bytes);
        } else if (key == "bytes") {
            std::size_t n = 0;
            std::from_chars(value.data(), value.data() + value.size(), n);
            if (rest.size() < n + 1 || rest[n] != '\n') return std::nullopt;
            c.bytes = rest.substr(0, n);
            rest.remove_prefix(n + 1);
            line = take_line(rest);
            if (!line || *line != kClaimed) return std::nullopt;
            return c;
        } else {
            return std::nullopt;
        }
    }
}

std::string out_key(std::string_view nodenum, std::string_view kind) {
    std::string key(nodenum);
    key += ' ';
    key += kind;
    return key;
}

}  // namespace

Result<TicJob> TicJob::claim(DosFs& fs, std::string_view work_dir, std::string_view name,
                             const JobClaim& claim, bool make_dir) {
    if (make_dir) {
        if (Status made = fs.make_directory(work_dir); !made) return made;
    }
    TicJob job(fs, join_dos_path(work_dir, name));
    Result<File> file = fs.open(job.path_, OpenMode::CreateNew);
    if (!file) return file.status();
    job.file_ = std::move(*file);
    const std::string text = encode_claim(claim);
    if (Status written = job.file_.write_all(as_bytes(text)); !written) {
        // A claim cut short holds nothing the next run could use: it goes at once (and would be
        // discarded by the next run, as it is not whole).
        (void)job.file_.close();
        (void)fs.remove(job.path_);
        return written;
    }
    job.claim_ = claim;
    job.length_ = text.size();
    return job;
}

Result<std::optional<TicJob>> TicJob::load(DosFs& fs, std::string path) {
    TicJob job(fs, std::move(path));
    std::string text;
    {
        Result<File> file = fs.open(job.path_, OpenMode::Read);
        if (!file) return file.status();
        Result<std::uint64_t> size = file->size();
        if (!size) return size.status();
        text.resize(static_cast<std::size_t>(*size));
        Result<std::size_t> got =
            file->read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
        if (!got) return got.status();
        text.resize(*got);
    }
    std::string_view rest(text);
    std::optional<JobClaim> claim = decode_claim(rest);
    if (!claim) {
        if (Status gone = fs.remove(job.path_); !gone) return gone;
        return std::optional<TicJob>{};
    }
    job.claim_ = std::move(*claim);
    job.resumed_ = true;
    while (auto line = take_line(rest)) {
        auto [key, value] = split_key(*line);
        job.lines_.emplace_back(key, value);
    }
    // A step line cut short by the crash is taken off, so the next line starts on its own.
    Result<File> file = fs.open(job.path_, OpenMode::Append);
    if (!file) return file.status();
    if (!rest.empty()) {
        if (Status cut = file->set_length(text.size() - rest.size()); !cut) return cut;
    }
    job.file_ = std::move(*file);
    job.length_ = text.size() - rest.size();
    return std::optional<TicJob>(std::move(job));
}

bool TicJob::has(std::string_view step) const {
    for (const auto& [key, value] : lines_) {
        if (key == step) return true;
    }
    return false;
}

std::vector<std::string> TicJob::values(std::string_view key) const {
    std::vector<std::string> found;
    for (const auto& [k, value] : lines_) {
        if (k == key) found.push_back(value);
    }
    return found;
}

std::optional<std::string> TicJob::done(std::string_view nodenum, std::string_view kind) {
    const std::string prefix = out_key(nodenum, kind) + ' ';
    std::optional<std::string> detail;
    for (const auto& [key, value] : lines_) {
        if (key == "out" && value.compare(0, prefix.size(), prefix) == 0) {
            detail = value.substr(prefix.size());
        }
    }
    return detail;
}

Status TicJob::record(std::string_view nodenum, std::string_view kind, std::string_view detail) {
    // A node's TIC must be on record before its message is written, or a later run could not
    // tell the message it finds from a message of its own; the rest is found on disk.
    return append("out", out_key(nodenum, kind) + ' ' + std::string(detail), kind == kOutputTic);
}

Status TicJob::append(std::string_view key, std::string_view value, bool now) {
    pending_ += key;
    if (!value.empty()) {
        pending_ += ' ';
        pending_ += value;
    }
    pending_ += '\n';
    lines_.emplace_back(std::string(key), std::string(value));
    return now ? flush() : Status::ok();
}

Status TicJob::flush() {
    if (pending_.empty()) return Status::ok();
    if (Status written = file_.write_all(as_bytes(pending_)); !written) {
        (void)file_.set_length(length_);  // no torn line for the next append to run into
        pending_.clear();
        return Status::error("cannot record the step in " + path_ + ": " + written.message(),
                             written.error_code() != 0 ? written.error_code() : EIO);
    }
    length_ += pending_.size();
    pending_.clear();
    return Status::ok();
}

Status TicJob::close() {
    Status flushed = flush();
    Status closed = file_.close();
    // A closed job only waits for its acknowledgement, which needs the TIC's path (and, for a
    // job an earlier run left, its bytes): the steps and a new claim's bytes are let go, so that
    // the jobs waiting for a busy disk take little memory each.
    lines_ = {};
    pending_ = {};
    if (!resumed_) claim_.bytes = {};
    return flushed ? closed : flushed;
}

Status TicJob::remove() {
    if (Status closed = file_.close(); !closed) return closed;
    return fs_->remove(path_);
}

}  // namespace marl
