#include "processor/tic_job.h"

namespace marl {

namespace {

std::string out_key(std::string_view nodenum, std::string_view kind) {
    std::string key(nodenum);
    key += ' ';
    key += kind;
    return key;
}

}  // namespace

void note_recorded_tics(const JournalEntry& entry, TicNameSet& names) {
    const std::string infix = ' ' + std::string(kOutputTic) + ' ';
    for (const auto& [key, value] : entry.lines) {
        if (key != "out") continue;
        const std::size_t at = value.find(infix);
        if (at == std::string::npos || value.find(' ') != at) continue;
        names.insert(read_tic_record(std::string_view(value).substr(at + infix.size())).name);
    }
}

Result<TicJob> TicJob::claim(std::shared_ptr<JournalFile> file, const JobClaim& claim) {
    const std::uint32_t number = file->next_number();
    // A claim cut short by a failed write is cut back off the file: it holds nothing the next
    // run could use (and would be discarded by it, as it is not whole).
    if (Status written = file->append(encode_journal_claim(number, claim)); !written)
        return written;
    file->claimed(number);
    TicJob job(std::move(file), number);
    job.claim_ = claim;
    return job;
}

TicJob TicJob::resume(std::shared_ptr<JournalFile> file, JournalEntry entry) {
    file->reopened_entry();
    TicJob job(std::move(file), entry.number);
    job.claim_ = std::move(entry.claim);
    job.lines_ = std::move(entry.lines);
    job.resumed_ = true;
    return job;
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
    Status held = hold(nodenum, kind, detail);
    return kind == kOutputTic ? flush() : held;
}

Status TicJob::hold(std::string_view nodenum, std::string_view kind, std::string_view detail) {
    return append("out", out_key(nodenum, kind) + ' ' + std::string(detail), false);
}

Status TicJob::append(std::string_view key, std::string_view value, bool now) {
    pending_ += file_->line_lead(number_);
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
    Status written = file_->append(pending_);
    pending_.clear();
    return written;
}

Status TicJob::close() {
    Status flushed = flush();
    // A closed job only waits for its acknowledgement, which needs the TIC's path and what tells
    // the claimed TIC from another of its name (its file's identity, or else its bytes): the
    // steps and the bytes of a claim whose file is known are let go, so that
    // the jobs waiting for a busy disk take little memory each. (Assigning new objects, not
    // `= {}`, which would only clear them and keep their buffers.)
    lines_ = decltype(lines_)();
    pending_ = std::string();
    claim_.from = std::string();
    claim_.move = std::string();
    if (claim_.tic_file) claim_.bytes = std::string();
    return flushed;
}

}  // namespace marl
