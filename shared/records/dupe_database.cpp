#include "shared/records/dupe_database.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "shared/dos/drive_map.h"
#include "shared/dos/wildcard.h"
#include "shared/records/crc32.h"

namespace marl {
namespace {

constexpr std::size_t kTrimBytes = kDupeRecordSize * kDupeRecordsKept;  // 4400

// A C string's view of a text: up to its first NUL.
std::string_view c_text(std::string_view text) {
    return text.substr(0, std::min(text.size(), text.find('\0')));
}

// "%N.Ns": the text cut to N characters, right-aligned in N blanks.
void put_right_aligned(char* out, std::size_t width, std::string_view text) {
    text = c_text(text).substr(0, width);
    std::memset(out, ' ', width - text.size());
    if (!text.empty()) std::memcpy(out + (width - text.size()), text.data(), text.size());
}

std::string_view parent_of(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

// Whether the open file is still the one the path names: a trim may have renamed a new file over
// it while this writer waited for its lock.
Result<bool> still_named_by(DosFs& fs, const File& file, std::string_view path) {
    Result<std::string> host = fs.host_path(path);
    if (!host) return host.status();
    struct stat open_st{}, path_st{};
    if (::fstat(file.fd(), &open_st) != 0) return Status::from_errno("fstat " + file.path(), errno);
    if (::stat(host->c_str(), &path_st) != 0) {
        if (errno == ENOENT) return false;
        return Status::from_errno("stat " + *host, errno);
    }
    return open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino;
}

}  // namespace

DupeRecord make_dupe_record(std::string_view file_name, std::string_view crc_text) {
    DupeRecord record{};
    put_right_aligned(record.data(), 12, file_name);
    record[12] = ' ';
    // A text longer than the field ("0000000000B382DC", "B382DC junk") would be cut: its value
    // is stored instead, in eight digits, so the record still names the file's CRC.
    crc_text = c_text(crc_text);
    std::array<char, 9> digits{};
    if (const std::optional<std::uint32_t> value = crc_text_value(crc_text);
        value && crc_text.size() > 8) {
        std::snprintf(digits.data(), digits.size(), "%08X", static_cast<unsigned>(*value));
        crc_text = digits.data();
    }
    put_right_aligned(record.data() + 13, 8, crc_text);
    record[21] = '\0';
    for (char& c : record) c = ascii_upper(c);
    return record;
}

std::string dupe_key(std::span<const char> record) {
    return ascii_upper(c_text(std::string_view(record.data(), record.size())));
}

std::string dupe_match_key(std::string_view key) {
    const std::size_t crc_at = 13;
    std::string match(key.substr(0, std::min(key.size(), crc_at)));
    std::string_view crc = key.size() > crc_at ? key.substr(crc_at) : std::string_view{};
    crc.remove_prefix(std::min(crc.size(), crc.find_first_not_of(' ')));
    if (const std::optional<std::uint32_t> value = crc_text_value(crc)) {
        std::array<char, 9> digits{};
        std::snprintf(digits.data(), digits.size(), "%08X", static_cast<unsigned>(*value));
        match += digits.data();
    } else {
        match += crc;
    }
    return match;
}

std::string dupe_file_path(std::string_view area_tag) {
    std::string name = ascii_upper(c_text(area_tag));
    // A tag is one file name: a separator in it (a hand-made AREAS.TIC, a tag typed in the hatch
    // form) would otherwise lead the database out of DUPES ("..\\..\\X").
    for (char& c : name) {
        if (is_dos_separator(c)) c = '_';
    }
    std::string path(kDupesDir);
    path += '\\';
    path += name;
    path += ".DUP";
    return path;
}

Result<std::unordered_set<std::string>> read_dupe_keys(DosFs& fs, std::string_view dupfile) {
    std::unordered_set<std::string> keys;
    if (!fs.exists(dupfile)) return keys;
    Result<File> file = fs.open(dupfile, OpenMode::Read);
    if (!file) return file.status();
    std::vector<std::uint8_t> chunk(kDupeRecordSize * 512);
    for (;;) {
        Result<std::size_t> got = file->read(chunk);
        if (!got) return got.status();
        const std::size_t whole = *got - *got % kDupeRecordSize;
        for (std::size_t at = 0; at < whole; at += kDupeRecordSize) {
            keys.insert(dupe_key({reinterpret_cast<const char*>(chunk.data() + at),
                                  kDupeRecordSize}));
        }
        // read() returns less than asked only at the end of the file, so a short tail is a torn
        // record and is not compared.
        if (*got < chunk.size()) break;
    }
    return keys;
}

Result<NodeLock> lock_dupe_file(DosFs& fs, std::string_view dupfile,
                                std::chrono::milliseconds patience) {
    std::string name(last_path_component(dupfile));
    name += ".LCK";
    return NodeLock::take(fs.cwd(), name, NodeLock::Mode::Exclusive, fs.clock(), patience,
                          std::string(dupfile) + ": in use by another program");
}

Status append_dupe(DosFs& fs, std::string_view dupfile, const DupeRecord& record) {
    Result<NodeLock> lock = lock_dupe_file(fs, dupfile);
    if (!lock) return lock.status();
    return append_dupe_locked(fs, dupfile, record);
}

Status append_dupe_locked(DosFs& fs, std::string_view dupfile, const DupeRecord& record) {
    const std::string_view dir = parent_of(dupfile);
    if (!dir.empty()) {
        if (Status made = fs.make_directory(dir, FileAccess::Private); !made) return made;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(record.data()),
                                              record.size());
    // A trim that replaces the file between our open and our lock leaves us holding a file that
    // no name reaches any more; a few rounds always settle, since a trim runs once per run.
    for (int round = 0; round < 10; ++round) {
        Result<File> file = fs.open(dupfile, OpenMode::Append);
        if (!file) return file.status();
        Result<bool> same = still_named_by(fs, *file, dupfile);
        if (!same) return same.status();
        if (!*same) {
            if (Status closed = file->close(); !closed) return closed;
            fs.forget(dir);
            continue;
        }
        // A torn tail (a writer that died or ran out of room half way) would misalign every
        // later record: cut it off first, then append; a failed append is cut back the same way.
        Result<std::uint64_t> size = file->size();
        if (!size) return size.status();
        const std::uint64_t whole = *size - *size % kDupeRecordSize;
        if (whole != *size) {
            if (Status cut = file->set_length(whole); !cut) return cut;
        }
        if (Status written = file->write_all(bytes); !written) {
            (void)file->set_length(whole);  // the write's error is the one reported
            return written;
        }
        return file->close();
    }
    return Status::error("append to " + std::string(dupfile) + ": the file keeps being replaced");
}

Status trim_dupe_file(DosFs& fs, std::string_view dupfile) {
    Result<NodeLock> lock = lock_dupe_file(fs, dupfile);
    if (!lock) return lock.status();
    Result<File> file = fs.open(dupfile, OpenMode::ReadWrite);
    if (!file) return file.status();
    Result<std::uint64_t> size = file->size();
    if (!size) return size.status();
    if (*size <= kTrimBytes) return file->close();
    const std::uint64_t whole = *size - *size % kDupeRecordSize;
    std::vector<std::uint8_t> newest(kTrimBytes);
    Result<std::size_t> got = file->read_at(whole - kTrimBytes, newest);
    if (!got) return got.status();
    if (*got != kTrimBytes) return Status::error("trim " + std::string(dupfile) + ": short read");
    // The lock is held across the replacement, so no append slips in between the read and the
    // rename; an append waiting on the old file notices the new one and reopens it.
    if (Status replaced = fs.replace_file_atomically(dupfile, newest); !replaced) return replaced;
    return file->close();
}

Status trim_dupe_databases(DosFs& fs, std::string_view dupes_dir) {
    Result<std::vector<DirEntry>> found = fs.find(dupes_dir, "*.DUP");
    if (!found) return found.status();
    Status first_error;
    for (const DirEntry& entry : *found) {
        if (entry.size <= kTrimBytes) continue;
        if (Status trimmed = trim_dupe_file(fs, join_dos_path(dupes_dir, entry.name));
            !trimmed && first_error) {
            first_error = trimmed;
        }
    }
    return first_error;
}

Result<DupeCache::Entry*> DupeCache::fresh_entry(std::string_view area_tag) {
    const std::string path = dupe_file_path(area_tag);
    const std::string key = ascii_upper(area_tag);
    Entry now;
    if (Result<DirEntry> st = fs_.stat(path); st) {
        now.present = true;
        now.size = st->size;
        now.stamp = st->stamp;
    }
    auto it = areas_.find(key);
    if (it != areas_.end() && it->second.present == now.present && it->second.size == now.size &&
        it->second.stamp.date == now.stamp.date && it->second.stamp.time == now.stamp.time) {
        return &it->second;
    }
    if (now.present) {
        Result<std::unordered_set<std::string>> keys = read_dupe_keys(fs_, path);
        if (!keys) return keys.status();
        for (const std::string& key : *keys) now.keys.insert(dupe_match_key(key));
    }
    Entry& slot = areas_[key];
    slot = std::move(now);
    return &slot;
}

Result<bool> DupeCache::contains(std::string_view area_tag, const DupeRecord& record) {
    Result<Entry*> entry = fresh_entry(area_tag);
    if (!entry) return entry.status();
    return (*entry)->keys.count(dupe_match_key(dupe_key(record))) != 0;
}

Status DupeCache::add(std::string_view area_tag, const DupeRecord& record) {
    Result<Entry*> entry = fresh_entry(area_tag);
    if (!entry) return entry.status();
    if (Status appended = append_dupe(fs_, dupe_file_path(area_tag), record); !appended) {
        return appended;
    }
    Entry& e = **entry;
    e.keys.insert(dupe_match_key(dupe_key(record)));
    if (Result<DirEntry> st = fs_.stat(dupe_file_path(area_tag)); st) {
        e.present = true;
        e.size = st->size;
        e.stamp = st->stamp;
    }
    return {};
}

}  // namespace marl
