// One work journal file: WORK/NNNNNNNN.JOB in the configuration directory, the claims of a batch
// of TICs and the steps done for each (format: doc/formats/work-journal.md).
//
// A run appends the claims of up to kJournalClaims TICs to one file, each line of a claim or a
// step led by the claim's number in the file, so that a whole batch costs one file created and
// one deleted rather than one of each per TIC. Once every TIC of the file is done (its TIC
// deleted, a "done" line written) and a later sync has carried that to disk, the file goes.
// Journals of the earlier form (one file per TIC, WORK/<stem>.JOB, lines without a number) are
// still read and finished. A tail a crash cut short is cut off; a file that holds something no
// journal holds is never replayed but kept in WORK/CORRUPT/ (fate_of, keep_damaged_journal).
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "processor/regular_file.h"
#include "shared/dos/dos_fs.h"
#include "shared/records/config_records.h"

namespace marl {

inline constexpr std::string_view kWorkDir = "WORK";
// Claims written into one journal file before the run starts the next.
inline constexpr std::size_t kJournalClaims = 500;

struct JobClaim {
    std::string tic;   // the inbound TIC's path text
    std::string from;  // the announced file in the inbound directory
    std::string move;  // its place in the area's directory
    std::time_t curtime = 0;
    TICAREA area;       // the matched area as it was when the TIC was claimed
    std::string bytes;  // the TIC as it was read
    // The TIC's file as it was read (not in the journal: a later run compares the bytes).
    std::optional<FileIdentity> tic_file;
};

// A claim as a journal file holds it, with the step lines after it (key, value), oldest first.
struct JournalEntry {
    std::uint32_t number = 0;  // 0 in a journal of the one-TIC form
    JobClaim claim;
    std::vector<std::pair<std::string, std::string>> lines;
    bool done = false;  // its TIC is deleted: nothing is left to do for it
};

// A journal file's contents as read, without changing it.
struct JournalContents {
    bool numbered = false;  // false: the one-TIC form, or no journal heading at all
    // Something stands in it that no journal holds (no journal heading, a line of no claim, a
    // claim that is not whole with more after it): it cannot be trusted and is not replayed.
    bool damaged = false;
    std::string damage;                 // where, for the report
    std::vector<JournalEntry> entries;  // every whole claim, in file order (none when damaged)
    std::uint64_t whole_length = 0;     // of the lines before a torn or cut-short tail
    std::uint64_t size = 0;
    // The bytes a crash left cut short at the end (a line without its LF, a claim not whole).
    std::uint64_t torn_length() const { return damaged ? 0 : size - whole_length; }
};

// Reads the journal file at `path`; a file without a whole claim gives no entries.
Result<JournalContents> read_journal(DosFs& fs, const std::string& path);

// What a run does with a journal it finds (the dry run says the same).
enum class JournalFate {
    Finish,       // its open claims are finished (its torn tail, if any, cut off first)
    Remove,       // no whole claim: nothing was written for its TICs, which are looked at afresh
    KeepDamaged,  // moved to WORK/CORRUPT/ and not replayed; its TICs are looked at as new
};
JournalFate fate_of(const JournalContents& contents);

// Where damaged journals are kept, below WORK.
inline constexpr std::string_view kCorruptDir = "CORRUPT";
// Moves the journal `name` of `work_dir` into work_dir/CORRUPT/ (made when missing) under its
// own name, or that name with ".1", ".2"... after it when it is taken (never over another
// file); gives its new path.
Result<std::string> keep_damaged_journal(DosFs& fs, std::string_view work_dir,
                                         std::string_view name);
// The path keep_damaged_journal would give it now, without moving it.
Result<std::string> first_free_damaged_place(DosFs& fs, std::string_view work_dir,
                                             std::string_view name);
// The claim's lines (number 0: the one-TIC form, with its heading), for tests and the writer.
std::string encode_journal_claim(std::uint32_t number, const JobClaim& claim);

class JournalFile {
public:
    // Creates the next free WORK/NNNNNNNN.JOB from `number` on (made first when `make_dir`);
    // `number` is left past the name taken.
    static Result<std::shared_ptr<JournalFile>> create(DosFs& fs, std::string_view work_dir,
                                                       std::uint32_t& number, bool make_dir);
    // Opens a journal an earlier run left for appending, its torn tail (if any) cut off.
    static Result<std::shared_ptr<JournalFile>> reopen(DosFs& fs, std::string path,
                                                       const JournalContents& contents);

    const std::string& path() const { return path_; }
    std::string line_lead(std::uint32_t number) const;

    // Appends whole lines; on failure the file is cut back to its last whole line.
    Status append(std::string_view lines);
    // The number of the next claim; claimed() once its lines are written.
    std::uint32_t next_number() const { return claims_ + 1; }
    void claimed(std::uint32_t number) { claims_ = number; ++open_; }
    std::size_t claims() const { return claims_; }
    // An entry resumed from the file, counted among the open ones.
    void reopened_entry() { ++open_; }
    // The claim's TIC is deleted: its "done" line waits for flush_done().
    void done(std::uint32_t number);
    Status flush_done();
    // Every claim done (and no more to come when `sealed`).
    bool finished() const { return open_ == 0 && sealed_; }
    void seal() { sealed_ = true; }
    // Closes and deletes the file.
    Status remove();

private:
    JournalFile(DosFs& fs, std::string path, bool numbered)
        : fs_(&fs), path_(std::move(path)), numbered_(numbered) {}

    DosFs* fs_;
    std::string path_;
    bool numbered_;
    File file_;  // open for appending
    std::uint64_t length_ = 0;
    std::uint32_t claims_ = 0;  // the highest number in the file
    std::size_t open_ = 0;      // claims not yet done
    bool sealed_ = false;       // takes no more claims
    std::string done_;          // "done" lines not yet written
};

}  // namespace marl
