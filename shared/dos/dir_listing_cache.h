// Per-run cache of directory listings for finding names without regard to case.
//
// A listing maps each lower-cased name of a directory to the name as stored. It is read once,
// when a name is first looked up in that directory, and read again only when a lookup misses
// and the directory's modification time differs from the one seen when it was listed (another
// program changed it). Changes made by the owner are entered with note_added / note_removed,
// which also take the directory's new modification time, so a run that creates thousands of
// files in one directory never re-reads it.
//
// Internal to the platform layer: DosFs owns one.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace marl {

class DirListingCache {
public:
    // Names are lower-cased (ASCII) for the key; the value is the stored name.
    using Names = std::unordered_map<std::string, std::string>;

    // The stored name in `dir` equal to `name` without regard to case, or nothing when the
    // directory holds none (or cannot be read). `seen_mtime`: the directory's modification time
    // from a stat the caller has just made, taken on a miss instead of a stat of its own.
    std::optional<std::string> find(const std::string& dir, std::string_view name,
                                    std::optional<timespec> seen_mtime = std::nullopt);

    // Takes a listing that the caller read itself (a directory search) as the cached one.
    // `mtime` is the directory's modification time taken before the listing was read.
    void replace(const std::string& dir, Names names, timespec mtime);

    // Changes made by the owner; directories not cached are left alone.
    void note_added(const std::string& dir, std::string_view name);
    void note_removed(const std::string& dir, std::string_view name);
    // A change that leaves the names as they were (a file replaced, a temporary file gone).
    void note_changed(const std::string& dir);

    void forget(const std::string& dir);
    void clear() { listings_.clear(); }

    // How many times a directory was read from disk, for tests of the caching itself.
    long reads() const { return reads_; }

private:
    struct Listing {
        Names names;
        timespec mtime{};
    };

    // Reads `dir` into the cache; false when it cannot be read (the cache entry is dropped).
    bool load(const std::string& dir);
    void refresh_mtime(const std::string& dir, Listing& listing);

    std::unordered_map<std::string, Listing> listings_;
    long reads_ = 0;
};

std::string lower_name(std::string_view name);

}  // namespace marl
