// The work journal of one claimed TIC: its claim and steps in a journal file (journal_file.h).
//
// A TIC that has passed its checks is claimed by writing its claim into the run's journal file,
// before the first write it causes. The claim holds everything a later run needs to finish the
// work without the checks (the TIC's bytes, the matched area's record, the file's two paths, the
// time), then one line per step as each is done: "moved", "base" (where the file-base appends
// go, written before them), "listed", "recorded", one "out" line per output of each node,
// "forwarded". A run that dies leaves the journal behind; the next run reads it, does what is not
// marked and finishes the rest once. Only when every step is marked and flushed to disk is the
// inbound TIC deleted and the claim marked done. Format: doc/formats/work-journal.md.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "processor/journal_file.h"
#include "shared/records/outbound_dispatch.h"

namespace marl {

// The steps of a claimed TIC, in the order they are done.
inline constexpr std::string_view kStepMoved = "moved";
inline constexpr std::string_view kStepListed = "listed";
inline constexpr std::string_view kStepReplaced = "replaced";
// Each file the Replaces step is to remove, written before the first removal.
inline constexpr std::string_view kReplaceNote = "replace";
inline constexpr std::string_view kStepRecorded = "recorded";
inline constexpr std::string_view kStepForwarded = "forwarded";

// Puts the name of every node's TIC on record in `entry` into `names`.
void note_recorded_tics(const JournalEntry& entry, TicNameSet& names);

class TicJob final : public DispatchJournal {
public:
    // Writes the claim into `file`.
    static Result<TicJob> claim(std::shared_ptr<JournalFile> file, const JobClaim& claim);
    // A claim an earlier run left in `file`, not yet done.
    static TicJob resume(std::shared_ptr<JournalFile> file, JournalEntry entry);

    const JobClaim& claimed() const { return claim_; }
    const std::string& path() const { return file_->path(); }
    bool resumed() const { return resumed_; }

    bool has(std::string_view step) const;
    // A step done. The line is written with the next note, TIC record or flush: a later run can
    // tell each of these steps from what is on disk (see doc/formats/work-journal.md), so only
    // the lines that must be on record before the next write are written at once, which keeps
    // the journal to a few writes per TIC.
    Status mark(std::string_view step) { return append(step, {}, false); }
    // The values of every line with this key, oldest first.
    std::vector<std::string> values(std::string_view key) const;
    // A line written at once (with the marks before it).
    Status note(std::string_view key, std::string_view value) { return append(key, value, true); }
    // (flush(), below: writes the marks and records not yet written.)
    // Writes them: a finished job waits for its acknowledgement without holding its steps or
    // (when its file is known) the TIC's bytes; only claimed().tic, its tic_file or bytes,
    // resumed() and acknowledged() are for use after it.
    Status close();
    // Its TIC is deleted: the claim is done (the line goes with the file's flush_done()).
    void acknowledged() { file_->done(number_); }

    // DispatchJournal: "out <nodenum> <kind> <detail>" lines.
    std::optional<std::string> done(std::string_view nodenum, std::string_view kind) override;
    Status record(std::string_view nodenum, std::string_view kind,
                  std::string_view detail) override;
    Status hold(std::string_view nodenum, std::string_view kind,
                std::string_view detail) override;
    Status flush() override;

private:
    TicJob(std::shared_ptr<JournalFile> file, std::uint32_t number)
        : file_(std::move(file)), number_(number) {}
    Status append(std::string_view key, std::string_view value, bool now);

    std::shared_ptr<JournalFile> file_;
    std::uint32_t number_;
    std::string pending_;  // lines not yet written
    JobClaim claim_;
    bool resumed_ = false;
    std::vector<std::pair<std::string, std::string>> lines_;
};

}  // namespace marl
