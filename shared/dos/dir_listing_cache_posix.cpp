// Directory listings read with opendir/readdir and checked against the directory's mtime.
#include "shared/dos/dir_listing_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include "shared/dos/wildcard.h"

namespace marl {

namespace {

// Tested for equality, not order, so a modification time that moved backwards also counts as a
// change.
bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Gives nothing both when stat fails and when the path is not a directory; find treats the two
// alike.
std::optional<timespec> directory_mtime(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return st.st_mtim;
}

}  // namespace

std::string lower_name(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
}

bool DirListingCache::load(const std::string& dir) {
    // Erased before opening, so a failed open leaves no old listing behind, and the emplace below,
    // which never overwrites, finds the key free.
    listings_.erase(dir);
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) return false;
    ++reads_;
    Listing listing;
    // The time is taken before reading, so a change made while reading shows as a newer mtime.
    struct stat st {};
    // Asks the open stream rather than the path, so the time belongs to the very directory being
    // read.
    if (::fstat(::dirfd(stream), &st) == 0) listing.mtime = st.st_mtim;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The first of two names differing only in case wins; exact lookups find the other.
        listing.names.try_emplace(lower_name(name), name);
    }
    ::closedir(stream);
    listings_.emplace(dir, std::move(listing));
    return true;
}

std::optional<std::string> DirListingCache::find(const std::string& dir, std::string_view name,
                                                 std::optional<timespec> seen_mtime) {
    const std::string key = lower_name(name);
    auto it = listings_.find(dir);
    if (it == listings_.end()) {
        if (!load(dir)) return std::nullopt;
        it = listings_.find(dir);
    } else {
        // A hit is answered from memory without touching the disk; only a miss pays for a stat.
        auto hit = it->second.names.find(key);
        if (hit != it->second.names.end()) return hit->second;
        // A miss: read again only when someone else has changed the directory since.
        const std::optional<timespec> mtime = seen_mtime ? seen_mtime : directory_mtime(dir);
        if (!mtime) {
            listings_.erase(it);
            return std::nullopt;
        }
        if (same_time(*mtime, it->second.mtime)) return std::nullopt;
        if (!load(dir)) return std::nullopt;
        // load erased the old entry and inserted a new one, so the earlier iterator is no longer
        // valid.
        it = listings_.find(dir);
    }
    auto hit = it->second.names.find(key);
    if (hit == it->second.names.end()) return std::nullopt;
    return hit->second;
}

void DirListingCache::replace(const std::string& dir, Names names, timespec mtime) {
    // Creates the entry when the directory was not cached yet, and leaves reads_ alone.
    Listing& listing = listings_[dir];
    listing.names = std::move(names);
    listing.mtime = mtime;
}

void DirListingCache::refresh_mtime(const std::string& dir, Listing& listing) {
    // When the time cannot be had the old one stays, and the next miss in find decides.
    if (const std::optional<timespec> mtime = directory_mtime(dir)) listing.mtime = *mtime;
}

void DirListingCache::note_added(const std::string& dir, std::string_view name) {
    auto it = listings_.find(dir);
    if (it == listings_.end()) return;
    // The newest spelling wins here, unlike in load: with foo -> Foo listed, adding FOO makes it
    // foo -> FOO.
    it->second.names.insert_or_assign(lower_name(name), std::string(name));
    refresh_mtime(dir, it->second);
}

void DirListingCache::note_removed(const std::string& dir, std::string_view name) {
    auto it = listings_.find(dir);
    if (it == listings_.end()) return;
    auto hit = it->second.names.find(lower_name(name));
    // The stored spelling must match exactly: if Foo is listed and FOO is removed, the entry for
    // Foo stays.
    if (hit != it->second.names.end() && hit->second == name) it->second.names.erase(hit);
    refresh_mtime(dir, it->second);
}

void DirListingCache::note_changed(const std::string& dir) {
    auto it = listings_.find(dir);
    if (it != listings_.end()) refresh_mtime(dir, it->second);
}

void DirListingCache::forget(const std::string& dir) { listings_.erase(dir); }

}  // namespace marl
