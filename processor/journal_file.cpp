#include "processor/journal_file.h"

#include <array>
#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <tuple>

#include "shared/dos/drive_map.h"

namespace marl {

namespace {

// The heading of each form: one file per TIC, and the numbered claims of a batch.
constexpr std::string_view kHeadingOneTic = "MARLOCK JOB 1";
// In this form each line of a claim starts with the claim's number, so lines of several claims can
// be mixed; only the raw TIC bytes carry none.
constexpr std::string_view kHeadingNumbered = "MARLOCK JOURNAL 2";
// The last line of a claim: without it the claim counts as cut short.
constexpr std::string_view kClaimed = "claimed";
constexpr std::string_view kDone = "done";
// Names tried past a taken one before the run gives up (WORK holds a few files at most).
constexpr std::uint32_t kNameTries = 10000;

// Two digits per byte, high half first, so byte 10 becomes "0a". A binary record written as it is
// could hold a line end and break the journal's lines.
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
        // from_chars stops quietly at the first bad character, so "4g" would pass as 4 if the end
        // were not checked.
        if (ec != std::errc() || end != hex.data() + 2 * i + 2) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(v);
    }
    return out;
}

// Takes one line (without its LF) off the front of `rest`; nothing when no whole line is left.
std::optional<std::string_view> take_line(std::string_view& rest) {
    const std::size_t lf = rest.find('\n');
    // Without an LF `rest` stays untouched: the remainder is a torn line, not a short one.
    if (lf == std::string_view::npos) return std::nullopt;
    std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf + 1);
    return line;
}

// Splits at the first blank only, so a path with blanks stays whole in the value. Without a blank
// the whole line is the key and the value is empty, as with "done".
std::pair<std::string_view, std::string_view> split_key(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), line.substr(blank + 1)};
}

// A line of a journal: its claim's number (0 in the one-TIC form), key and value.
struct Line {
    std::uint32_t number = 0;
    std::string_view key, value;
};

std::optional<Line> split_line(std::string_view line, bool numbered) {
    Line out;
    if (numbered) {
        auto [lead, rest] = split_key(line);
        auto [end, ec] = std::from_chars(lead.data(), lead.data() + lead.size(), out.number);
        // "12 from X" gives number 12, key "from" and value "X". Number 0 is refused because it
        // stands for the one-TIC form.
        if (ec != std::errc() || end != lead.data() + lead.size() || out.number == 0)
            return std::nullopt;
        line = rest;
    }
    std::tie(out.key, out.value) = split_key(line);
    return out;
}

// Parses the claim numbered `number` off the front of `rest`; nothing when it is not whole, with
// `cut_short` set when the text ended before it did (a crash cut it short) rather than holding
// something no claim holds.
std::optional<JobClaim> decode_claim(std::string_view& rest, bool numbered, std::uint32_t number,
                                     bool& cut_short) {
    JobClaim c;
    cut_short = false;
    for (;;) {
        std::optional<std::string_view> text = take_line(rest);
        if (!text) {
            cut_short = true;
            return std::nullopt;
        }
        std::optional<Line> line = split_line(*text, numbered);
        if (!line || line->number != number) return std::nullopt;
        const std::string_view key = line->key, value = line->value;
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
            if (rest.size() < n + 1) {
                cut_short = true;
                return std::nullopt;
            }
            if (rest[n] != '\n') return std::nullopt;
            c.bytes = rest.substr(0, n);
            rest.remove_prefix(n + 1);
            text = take_line(rest);
            if (!text) {
                cut_short = true;
                return std::nullopt;
            }
            line = split_line(*text, numbered);
            if (!line || line->number != number || line->key != kClaimed) return std::nullopt;
            return c;
        } else {
            return std::nullopt;
        }
    }
}

std::string lead_of(std::uint32_t number) {
    return number == 0 ? std::string() : std::to_string(number) + ' ';
}

std::string journal_name(std::uint32_t number) {
    std::array<char, 9> digits{};
    // The remainder keeps the name at eight digits, which with the NUL fill the array: 123 gives
    // 00000123.JOB, and 100000005 gives 00000005.JOB.
    std::snprintf(digits.data(), digits.size(), "%08u", static_cast<unsigned>(number % 100000000));
    return std::string(digits.data()) + ".JOB";
}

// A damaged journal's place in CORRUPT: its own name, then with ".1", ".2"... after it.
std::string damaged_place(std::string_view work_dir, std::string_view name, std::uint32_t tries) {
    const std::string dir = join_dos_path(work_dir, kCorruptDir);
    if (tries == 0) return join_dos_path(dir, name);
    return join_dos_path(dir, std::string(name) + "." + std::to_string(tries));
}

}  // namespace

// Number 0 also writes the heading, so the text is a complete start of a one-TIC file; for other
// numbers create() has written the heading before. The three paths must hold no LF, or the claim
// could not be read back.
std::string encode_journal_claim(std::uint32_t number, const JobClaim& c) {
    std::array<std::uint8_t, TICAREA::kSize> area{};
    c.area.encode(area);
    const std::string lead = lead_of(number);
    std::string out;
    if (number == 0) out = std::string(kHeadingOneTic) + "\n";
    out += lead + "tic " + c.tic + "\n" + lead + "from " + c.from + "\n" + lead + "move " + c.move +
           "\n" + lead + "time " + std::to_string(static_cast<long long>(c.curtime)) + "\n" +
           lead + "area " + hex_of(area) + "\n" + lead + "bytes " + std::to_string(c.bytes.size()) +
           "\n";
    out += c.bytes;
    out += "\n";
    out += lead;
    out += kClaimed;
    out += "\n";
    return out;
}

Result<JournalContents> read_journal(DosFs& fs, const std::string& path) {
    std::string text;
    {
        Result<File> file = fs.open(path, OpenMode::Read);
        if (!file) return file.status();
        Result<std::uint64_t> size = file->size();
        if (!size) return size.status();
        text.resize(static_cast<std::size_t>(*size));
        Result<std::size_t> got =
            file->read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
        if (!got) return got.status();
        text.resize(*got);
    }
    JournalContents contents;
    contents.size = text.size();
    std::string_view rest(text);
    // What stands at `at` (within `text`) is no part of a journal: the file is not replayed.
    auto damaged = [&](std::string_view at) {
        const auto offset = static_cast<std::ptrdiff_t>(at.data() - text.data());
        const auto line = std::count(text.begin(), text.begin() + offset, '\n') + 1;
        contents.damaged = true;
        contents.damage = line == 1 ? "its first line is not a journal heading"
                                    : "line " + std::to_string(line) + " is not a journal line";
        contents.entries.clear();
        return contents;
    };
    const std::optional<std::string_view> heading = take_line(rest);
    if (!heading) {
        // Empty, or a heading cut short by a crash before anything else was written.
        for (const std::string_view h : {kHeadingOneTic, kHeadingNumbered}) {
            if (h.substr(0, text.size()) == text) return contents;
        }
        return damaged(text);
    }
    if (*heading != kHeadingOneTic && *heading != kHeadingNumbered) return damaged(text);
    contents.numbered = *heading == kHeadingNumbered;
    contents.whole_length = text.size() - rest.size();
    if (!contents.numbered) {
        // The one-TIC form: its claim follows the heading at once.
        const std::string_view at = rest;
        bool cut_short = false;
        std::optional<JobClaim> claim = decode_claim(rest, false, 0, cut_short);
        if (!claim) return cut_short ? contents : damaged(at);
        contents.entries.push_back({0, std::move(*claim), {}, false});
    }
    contents.whole_length = text.size() - rest.size();
    std::map<std::uint32_t, std::size_t> by_number;
    if (!contents.numbered) by_number[0] = 0;
    for (;;) {
        std::string_view at = rest;
        // A last line without its LF: cut short by a crash.
        const std::optional<std::string_view> text_line = take_line(rest);
        if (!text_line) break;
        const std::optional<Line> line = split_line(*text_line, contents.numbered);
        if (!line) return damaged(at);
        auto known = by_number.find(line->number);
        if (known == by_number.end()) {
            // A claim's lines are written in one piece: one that is not whole at the end is the
            // tail a crash cut short, and nothing was written for its TIC yet.
            if (line->key != "tic") return damaged(at);
            rest = at;
            bool cut_short = false;
            std::optional<JobClaim> claim =
                decode_claim(rest, contents.numbered, line->number, cut_short);
            if (!claim) {
                if (cut_short) break;
                return damaged(at);
            }
            by_number[line->number] = contents.entries.size();
            contents.entries.push_back({line->number, std::move(*claim), {}, false});
        } else if (line->key == kDone) {
            contents.entries[known->second].done = true;
        } else {
            contents.entries[known->second].lines.emplace_back(line->key, line->value);
        }
        contents.whole_length = text.size() - rest.size();
    }
    return contents;
}

JournalFate fate_of(const JournalContents& contents) {
    if (contents.damaged) return JournalFate::KeepDamaged;
    return contents.entries.empty() ? JournalFate::Remove : JournalFate::Finish;
}

Result<std::string> first_free_damaged_place(DosFs& fs, std::string_view work_dir,
                                             std::string_view name) {
    for (std::uint32_t tries = 0; tries < kNameTries; ++tries) {
        std::string place = damaged_place(work_dir, name, tries);
        if (!fs.exists(place)) return place;
    }
    return Status::error("no free name for " + std::string(name) + " in " +
                             join_dos_path(work_dir, kCorruptDir),
                         EEXIST);
}

Result<std::string> keep_damaged_journal(DosFs& fs, std::string_view work_dir,
                                         std::string_view name) {
    const std::string dir = join_dos_path(work_dir, kCorruptDir);
    if (!fs.is_directory(dir)) {
        if (Status made = fs.make_directory(dir); !made && made.error_code() != EEXIST)
            return made;
    }
    const std::string from = join_dos_path(work_dir, name);
    for (std::uint32_t tries = 0; tries < kNameTries; ++tries) {
        std::string place = damaged_place(work_dir, name, tries);
        // Never over a journal kept before: the next free name.
        Status moved = fs.rename_noreplace(from, place);
        if (moved) return place;
        if (moved.error_code() != EEXIST) return moved;
    }
    return Status::error("no free name for " + std::string(name) + " in " + dir, EEXIST);
}

Result<std::shared_ptr<JournalFile>> JournalFile::create(DosFs& fs, std::string_view work_dir,
                                                         std::uint32_t& number, bool make_dir) {
    if (make_dir) {
        if (Status made = fs.make_directory(work_dir, FileAccess::Private); !made) return made;
    }
    for (std::uint32_t tries = 0;; ++tries, ++number) {
        std::string path = join_dos_path(work_dir, journal_name(number));
        // The uplink's password is among its lines: the node's user only.
        Result<File> file =
            fs.open(path, OpenMode::CreateNew, Share::DenyNone, RetryPolicy::once(),
                    FileAccess::Private);
        if (!file) {
            if (file.status().error_code() == EEXIST && tries < kNameTries) continue;
            return file.status();
        }
        ++number;
        std::shared_ptr<JournalFile> journal(new JournalFile(fs, std::move(path), true));
        journal->file_ = std::move(*file);
        if (Status written = journal->append(std::string(kHeadingNumbered) + "\n"); !written) {
            (void)journal->remove();
            return written;
        }
        return journal;
    }
}

// `contents` must come from read_journal on this same file, unchanged since, because the file is
// cut by its lengths.
Result<std::shared_ptr<JournalFile>> JournalFile::reopen(DosFs& fs, std::string path,
                                                         const JournalContents& contents) {
    std::shared_ptr<JournalFile> journal(new JournalFile(fs, std::move(path), contents.numbered));
    // Uses the member, since `path` was moved from in the line above.
    Result<File> file = fs.open(journal->path_, OpenMode::Append);
    if (!file) return file.status();
    // A line cut short by the crash is taken off, so that the next one starts on its own.
    if (contents.whole_length < contents.size) {
        if (Status cut = file->set_length(contents.whole_length); !cut) return cut;
    }
    journal->file_ = std::move(*file);
    // append() cuts back to length_ after a failed write, so it has to match the file as it is
    // now.
    journal->length_ = contents.whole_length;
    for (const JournalEntry& entry : contents.entries) {
        // The highest claim number found, not the count of entries.
        journal->claims_ = std::max(journal->claims_, entry.number);
    }
    // New claims go into a file of the run's own.
    journal->sealed_ = true;
    return journal;
}

std::string JournalFile::line_lead(std::uint32_t number) const {
    return numbered_ ? lead_of(number) : std::string();
}

Status JournalFile::append(std::string_view lines) {
    if (Status written = file_.write_all(lines); !written) {
        (void)file_.set_length(length_);  // no torn line for the next append to run into
        // The caller gets a nonzero error code even when the failed write carried none.
        return Status::error("cannot record the step in " + path_ + ": " + written.message(),
                             written.error_code() != 0 ? written.error_code() : EIO);
    }
    length_ += lines.size();
    return Status::ok();
}

void JournalFile::done(std::uint32_t number) {
    // Stops at zero, since reopen() does not raise open_ for the claims it finds.
    if (open_ > 0) --open_;
    // The one-TIC form goes with its only claim: it needs no line.
    if (numbered_) done_ += lead_of(number) + std::string(kDone) + "\n";
}

Status JournalFile::flush_done() {
    if (done_.empty()) return Status::ok();
    Status written = append(done_);
    // Cleared even when the append failed: the caller gets the status, and the lines are not tried
    // again.
    done_.clear();
    return written;
}

// Closes first and keeps the file if that fails. Queued done lines are not written, as they would
// go with the file.
Status JournalFile::remove() {
    if (file_.is_open()) {
        if (Status closed = file_.close(); !closed) return closed;
    }
    return fs_->remove(path_);
}

}  // namespace marl
