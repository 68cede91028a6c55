// The duplicate database of an area: DUPES\<AREA>.DUP in the configuration directory, a plain
// run of 22-byte records from oldest to newest, no header. A record is the file name formatted
// "%12.12s", a blank, the CRC text formatted "%8.8s" and a NUL, all upper-cased. A trailing part
// shorter than a record (a torn append) is never compared. Layout: doc/formats/dupe-database.md.
//
// Writers (the processor's append and trim, the hatch program's check and append) hold the
// area's lock (NodeLock, LOCKS\<TAG>.DUP.LCK, which no other local user can take) for the
// operation; the database file itself is not locked, so a reader elsewhere cannot hold the
// area's records back. DUPES is the node's own directory (0700). The trim writes the
// newest records to a temporary file and renames it over the database, so a run that dies half
// way leaves either the old or the trimmed file, never a lost one; an append that finds the file
// replaced while it waited for the lock reopens the new one, so no record lands in a dead file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "shared/dos/dos_fs.h"
#include "shared/dos/node_lock.h"

namespace marl {

inline constexpr std::size_t kDupeRecordSize = 22;
inline constexpr std::size_t kDupeRecordsKept = 200;
inline constexpr std::string_view kDupesDir = "DUPES";

using DupeRecord = std::array<char, kDupeRecordSize>;

// "%12.12s %8.8s" of the two texts (each taken up to a NUL, as a C string), upper-cased. A CRC
// text longer than 8 characters that has a value (crc_text_value) is stored as that value in
// eight digits rather than cut.
DupeRecord make_dupe_record(std::string_view file_name, std::string_view crc_text);
// The text of a record up to its NUL, upper-cased.
std::string dupe_key(std::span<const char> record);
// What two records are compared by: a key's name field as it stands and its CRC as a value
// (crc_text_value, shown in eight digits), so that "B382DC" and "00B382DC" name one file; a CRC
// field without a value is compared as its text.
std::string dupe_match_key(std::string_view key);
// "DUPES\<TAG>.DUP", the tag upper-cased, so that every spelling of the area reaches one file
// (and a new database is created with the upper-case name). The tag is taken up to a NUL, and a
// '\\' or '/' in it becomes '_', so the database always lies in DUPES itself.
std::string dupe_file_path(std::string_view area_tag);

// The keys of every whole record of a database; a missing file gives an empty set.
Result<std::unordered_set<std::string>> read_dupe_keys(DosFs& fs, std::string_view dupfile);

// How long a writer waits for another writer of the same database (a hatch holds it while it
// sends the file, from its duplicate check to its record).
inline constexpr std::chrono::seconds kDupeLockPatience{30};

// The lock of the database `dupfile` (a path dupe_file_path gave), held exclusively by every
// writer; EAGAIN when another held it for longer than `patience`.
Result<NodeLock> lock_dupe_file(DosFs& fs, std::string_view dupfile,
                                std::chrono::milliseconds patience = kDupeLockPatience);

// Appends one record, creating the DUPES directory and the file when missing, under the
// database's lock. A torn tail left by an earlier writer is cut off first, and an append that
// fails half way is cut back, so the file always holds whole records.
Status append_dupe(DosFs& fs, std::string_view dupfile, const DupeRecord& record);
// The same for a caller that holds the lock already (a check and its record under one lock).
Status append_dupe_locked(DosFs& fs, std::string_view dupfile, const DupeRecord& record);

// Cuts one database to its newest kDupeRecordsKept whole records when it holds more bytes than
// that; a trailing partial record is dropped with the cut. A shorter file is left untouched.
Status trim_dupe_file(DosFs& fs, std::string_view dupfile);
// Trims every *.DUP in `dupes_dir`; a missing directory holds nothing to trim. A file that cannot
// be trimmed is passed over (it keeps all its records); the first such error is returned.
Status trim_dupe_databases(DosFs& fs, std::string_view dupes_dir);

// Each area's records, read once per run and kept in memory; a database whose size or stamp
// changed behind the run's back (the hatch program appended, say) is read again. Keyed by the
// upper-cased area tag, so every spelling of an area shares one entry.
class DupeCache {
public:
    explicit DupeCache(DosFs& fs) : fs_(fs) {}

    // True when the record is in the area's database. An unreadable database is an error.
    Result<bool> contains(std::string_view area_tag, const DupeRecord& record);
    // Appends through append_dupe and keeps the cached entry true.
    Status add(std::string_view area_tag, const DupeRecord& record);

private:
    struct Entry {
        bool present = false;  // the file existed when read
        std::uint64_t size = 0;
        DosStamp stamp;
        std::unordered_set<std::string> keys;
    };
    Result<Entry*> fresh_entry(std::string_view area_tag);

    DosFs& fs_;
    std::unordered_map<std::string, Entry> areas_;
};

}  // namespace marl
