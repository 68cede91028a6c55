// The work journal of one claimed TIC: WORK/<stem>.JOB in the configuration directory.
//
// A TIC that has passed its checks is claimed by creating its journal, before the first write it
// causes. The journal holds everything a later run needs to finish the work without the checks
// (the TIC's bytes, the matched area's record, the file's two paths, the time), then one line per
// step as each is done: "moved", "base" (where the file-base appends go, written before them),
// "listed", "recorded", one "out" line per output of each node, "forwarded". A run that dies
// leaves the journal behind; the next run reads it, does what is not marked and finishes the rest
// once. Only when every step is marked and flushed to disk are the inbound TIC and then the
// journal deleted. Format: doc/formats/work-journal.md.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/dos/dos_fs.h"
#include "shared/records/config_records.h"
#include "shared/records/outbound_dispatch.h"

namespace marl {

inline constexpr std::string_view kWorkDir = "WORK";

// The steps of a claimed TIC, in the order they are done.
inline constexpr std::string_view kStepMoved = "moved";
inline constexpr std::string_view kStepListed = "listed";
inline constexpr std::string_view kStepRecorded = "recorded";
inline constexpr std::string_view kStepForwarded = "forwarded";

struct JobClaim {
    std::string tic;   // the inbound TIC's path text
    std::string from;  // the announced file in the inbound directory
    std::string move;  // its place in the area's directory
    std::time_t curtime = 0;
    TICAREA area;       // the matched area as it was when the TIC was claimed
    std::string bytes;  // the TIC as it was read
};

class TicJob final : public DispatchJournal {
public:
    // Creates the journal `name` in `work_dir` (made first when `make_dir`) and writes the
    // claim; EEXIST when a journal of that name is still open.
    static Result<TicJob> claim(DosFs& fs, std::string_view work_dir, std::string_view name,
                                const JobClaim& claim, bool make_dir = true);
    // Reads a journal left by an earlier run. Nothing when it holds no whole claim: that run
    // died while claiming, before any write of the TIC's, and the journal is removed.
    static Result<std::optional<TicJob>> load(DosFs& fs, std::string path);

    const JobClaim& claimed() const { return claim_; }
    const std::string& path() const { return path_; }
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
    // Writes the marks not yet written.
    Status flush();
    // Writes them and closes the journal: a finished job waits for its acknowledgement without
    // holding a descriptor, its steps or (unless resumed) the TIC's bytes; only claimed().tic,
    // resumed(), the resumed claim's bytes and remove() are for use after it.
    Status close();

    // DispatchJournal: "out <nodenum> <kind> <detail>" lines.
    std::optional<std::string> done(std::string_view nodenum, std::string_view kind) override;
    Status record(std::string_view nodenum, std::string_view kind,
                  std::string_view detail) override;

    Status remove();

private:
    TicJob(DosFs& fs, std::string path) : fs_(&fs), path_(std::move(path)) {}
    Status append(std::string_view key, std::string_view value, bool now);

    DosFs* fs_;
    std::string path_;
    File file_;  // open for appending
    std::uint64_t length_ = 0;  // of the whole lines written so far
    std::string pending_;       // lines not yet written
    JobClaim claim_;
    bool resumed_ = false;
    std::vector<std::pair<std::string, std::string>> lines_;
};

}  // namespace marl
