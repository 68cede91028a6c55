// DosFs: paths, lookups, search, rename, remove and directories on a POSIX file system.
#include "shared/dos/dos_fs.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/dos/dos_fs_internal.h"
#include "shared/dos/wildcard.h"

namespace marl {

using fs_detail::Resolved;
using fs_detail::resolve_dos;
using fs_detail::split_parent;

// Prefers PWD to getcwd() because it keeps the spelling the directory was reached by: with
// /srv/bbs a link to /data/bbs, PWD can give /srv/bbs where getcwd() gives /data/bbs. The variable
// may be stale, so it counts only when it is absolute and names the same device and inode as ".".
Result<std::string> process_current_directory(const Environment& env) {
    const std::optional<std::string> pwd = env.get("PWD");
    struct stat logical {};
    struct stat physical {};
    if (pwd && !pwd->empty() && pwd->front() == '/' && ::stat(pwd->c_str(), &logical) == 0 &&
        ::stat(".", &physical) == 0 && logical.st_dev == physical.st_dev &&
        logical.st_ino == physical.st_ino) {
        return *pwd;
    }
    // Given a null buffer and size 0, the C library allocates one that fits; it is ours to free.
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return Status::from_errno("cannot read the current directory", errno);
    std::string result(cwd);
    ::free(cwd);
    return result;
}

DosFs::DosFs(std::string cwd, DriveMap drives, Clock& clock)
    : cwd_(std::move(cwd)), drives_(std::move(drives)), clock_(clock),
      cache_(std::make_unique<Cache>()) {}

// Defined here, where Cache is a complete type, as deleting it requires.
DosFs::~DosFs() = default;

// The path need not exist. resolve_host drops a trailing '/', so it is put back for callers that
// join a name to the result; the root is left alone, or it would become "//".
Result<std::string> DosFs::host_path(std::string_view path) {
    Result<std::string> host = to_host_path(path, drives_, cwd_);
    if (!host) return host.status();
    const bool trailing = host->size() > 1 && host->back() == '/';
    std::string resolved = fs_detail::resolve_host(cache_->listings, *host).path;
    // (size and back() rather than comparing with "/": g++ 12 warns falsely on the comparison.)
    if (trailing && !(resolved.size() == 1 && resolved.back() == '/')) resolved += '/';
    return resolved;
}

bool DosFs::exists(std::string_view path) {
    Result<Resolved> resolved = resolve_dos(*this, cache_->listings, path);
    return resolved && resolved->exists;
}

// ::stat follows links, so a link to a directory counts as one. A path that cannot be mapped gives
// false, not an error.
bool DosFs::is_directory(std::string_view path) {
    Result<Resolved> resolved = resolve_dos(*this, cache_->listings, path);
    if (!resolved || !resolved->exists) return false;
    struct stat st {};
    return ::stat(resolved->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The texts carry their article because not_regular() puts them straight into a sentence, as in
// "is a FIFO, not a regular file".
std::string_view file_type_text(FileType type) {
    switch (type) {
        case FileType::Regular: return "a regular file";
        case FileType::Directory: return "a directory";
        case FileType::Link: return "a symbolic link";
        case FileType::Fifo: return "a FIFO";
        case FileType::CharDevice: return "a character device";
        case FileType::BlockDevice: return "a block device";
        case FileType::Socket: return "a socket";
        case FileType::Other: break;
    }
    return "not a regular file";
}

// Link can come out only for a mode taken with lstat; stat reports the type of the link's target.
FileType fs_detail::file_type_of(mode_t mode) {
    if (S_ISREG(mode)) return FileType::Regular;
    if (S_ISDIR(mode)) return FileType::Directory;
    if (S_ISLNK(mode)) return FileType::Link;
    if (S_ISFIFO(mode)) return FileType::Fifo;
    if (S_ISCHR(mode)) return FileType::CharDevice;
    if (S_ISBLK(mode)) return FileType::BlockDevice;
    if (S_ISSOCK(mode)) return FileType::Socket;
    return FileType::Other;
}

namespace {

// `modified` keeps the exact seconds, while `stamp` is local time held within 1980 to 2107 in
// steps of two seconds, so a file written at second 59 shows 58.
DirEntry entry_of(std::string name, const struct stat& st, const Clock& clock) {
    DirEntry entry;
    entry.name = std::move(name);
    entry.type = fs_detail::file_type_of(st.st_mode);
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    entry.stamp = dos_stamp_from_tm(clock.local(st.st_mtim.tv_sec));
    entry.modified = st.st_mtim.tv_sec;
    // The owner's write bit alone decides, whoever runs the program: mode 0464 is read-only, 0600
    // is not.
    if ((st.st_mode & S_IWUSR) == 0) entry.attrib |= kAttrReadOnly;
    if (!entry.name.empty() && entry.name.front() == '.') entry.attrib |= kAttrHidden;
    if (S_ISDIR(st.st_mode)) entry.attrib |= kAttrDirectory;
    return entry;
}

// `name` must not be empty. find() passes a stat that followed links, so a link to a regular file
// is wanted like the file itself; FIFOs, devices and sockets are not.
bool wanted(const std::string& name, const struct stat& st, SearchKind kind) {
    if (name.front() == '.') return false;  // hidden, and "." and ".."
    if (S_ISREG(st.st_mode)) return true;
    return kind == SearchKind::FilesAndDirectories && S_ISDIR(st.st_mode);
}

}  // namespace

Result<DirEntry> DosFs::stat(std::string_view path, Links links) {
    Result<Resolved> resolved = resolve_dos(*this, cache_->listings, path);
    if (!resolved) return resolved.status();
    struct stat st {};
    const int got = links == Links::Follow ? ::stat(resolved->path.c_str(), &st)
                                           : ::lstat(resolved->path.c_str(), &st);
    if (got != 0) {
        return Status::from_errno("cannot find " + resolved->path, errno);
    }
    // The name comes from the resolved path, so asking for PLAIN.FLO reports plain.flo if that is
    // how the disk spells it.
    return entry_of(split_parent(resolved->path).second, st, clock_);
}

Result<std::vector<DirEntry>> DosFs::find(std::string_view dir_path, std::string_view pattern,
                                          SearchKind kind) {
    Result<Resolved> dir = resolve_dos(*this, cache_->listings, dir_path);
    if (!dir) return dir.status();
    std::vector<DirEntry> entries;
    DIR* stream = ::opendir(dir->path.c_str());
    if (stream == nullptr) {
        // Searching a directory that is missing, or a path that is no directory, finds nothing
        // instead of failing.
        if (errno == ENOENT || errno == ENOTDIR) return entries;
        return Status::from_errno("cannot search " + dir->path, errno);
    }
    // The search reads the whole directory anyway, so it renews the cached listing for free.
    DirListingCache::Names names;
    struct stat dir_st {};
    const int dir_fd = ::dirfd(stream);
    // The time is read before the names. Read afterwards, it could cover a name added during the
    // loop that the list lacks, and the cached listing would pass as current.
    const bool have_mtime = ::fstat(dir_fd, &dir_st) == 0;
    errno = 0;
    while (const dirent* d = ::readdir(stream)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        // Recorded ahead of the filters below, since the cached listing needs hidden and unmatched
        // names too. Of two names differing only in case, the first one read is kept.
        names.try_emplace(lower_name(name), name);
        // Testing the name first spares a stat for each entry that cannot match.
        if (name.front() == '.' || !wildcard_match(pattern, name)) continue;
        struct stat st {};
        // A name removed meanwhile, or a dangling link, is simply not found.
        if (::fstatat(dir_fd, name.c_str(), &st, 0) != 0) continue;
        if (wanted(name, st, kind)) entries.push_back(entry_of(std::move(name), st, clock_));
    }
    ::closedir(stream);
    // Without a modification time the new listing cannot be dated, so whatever the cache held
    // stays.
    if (have_mtime) cache_->listings.replace(dir->path, std::move(names), dir_st.st_mtim);
    return entries;
}

// Splits after the last separator: "C:\OUT\*.PKT" is cut at 7 into "C:\OUT\" and "*.PKT". A bare
// "*.TIC" leaves the directory empty, which maps to the current directory.
Result<std::vector<DirEntry>> DosFs::find(std::string_view dos_pattern, SearchKind kind) {
    std::size_t cut = dos_pattern.size();
    while (cut > 0 && !is_dos_separator(dos_pattern[cut - 1])) --cut;
    // "C:*.TIC": the drive alone is the directory.
    if (cut == 0 && dos_pattern.size() >= 2 && dos_pattern[1] == ':') cut = 2;
    std::string_view dir = dos_pattern.substr(0, cut);
    const std::string_view pattern = dos_pattern.substr(cut);
    return find(dir, pattern, kind);
}

// The target is looked up without regard to case as well, so renaming to NEW.FLO fails with EEXIST
// when new.flo is there. The cached listings change only after the rename has succeeded.
Status DosFs::rename_noreplace(std::string_view from, std::string_view to) {
    Result<Resolved> source = resolve_dos(*this, cache_->listings, from);
    if (!source) return source.status();
    Result<Resolved> target = resolve_dos(*this, cache_->listings, to);
    if (!target) return target.status();
    Status renamed = fs_detail::rename_without_replacing(source->path, target->path);
    if (!renamed) return renamed;
    auto [from_dir, from_name] = split_parent(source->path);
    auto [to_dir, to_name] = split_parent(target->path);
    cache_->listings.note_removed(from_dir, from_name);
    cache_->listings.note_added(to_dir, to_name);
    return Status::ok();
}

// rename(2) swaps the target in one step, so other programs see the old file or the new one. An
// existing target keeps its spelling on disk: replacing LIST.TXT where list.txt exists leaves
// list.txt.
Status DosFs::rename_replace(std::string_view from, std::string_view to) {
    Result<Resolved> source = resolve_dos(*this, cache_->listings, from);
    if (!source) return source.status();
    Result<Resolved> target = resolve_dos(*this, cache_->listings, to);
    if (!target) return target.status();
    if (::rename(source->path.c_str(), target->path.c_str()) != 0) {
        return Status::from_errno("cannot rename " + source->path + " to " + target->path, errno);
    }
    auto [from_dir, from_name] = split_parent(source->path);
    auto [to_dir, to_name] = split_parent(target->path);
    // Removal is noted before the addition: when both paths resolve to the same file the rename
    // does nothing, and the opposite order would drop a name that still exists.
    cache_->listings.note_removed(from_dir, from_name);
    cache_->listings.note_added(to_dir, to_name);
    return Status::ok();
}

Status DosFs::remove(std::string_view path) {
    Result<Resolved> resolved = resolve_dos(*this, cache_->listings, path);
    if (!resolved) return resolved.status();
    if (::unlink(resolved->path.c_str()) != 0) {
        return Status::from_errno("cannot delete " + resolved->path, errno);
    }
    auto [dir, name] = split_parent(resolved->path);
    cache_->listings.note_removed(dir, name);
    return Status::ok();
}

Status DosFs::remove_directory(std::string_view path) {
    Result<Resolved> resolved = resolve_dos(*this, cache_->listings, path);
    if (!resolved) return resolved.status();
    if (::rmdir(resolved->path.c_str()) != 0) {
        return Status::from_errno("cannot remove the directory " + resolved->path, errno);
    }
    auto [dir, name] = split_parent(resolved->path);
    cache_->listings.note_removed(dir, name);
    // note_removed touches the parent's listing only. The directory's own must go too, or its
    // names could linger for a new directory made at the same path.
    cache_->listings.forget(resolved->path);
    return Status::ok();
}

// Creates missing parents as well, and succeeds if the directory is already there. Private applies
// to the last component alone; parents made on the way get 0777 less the umask.
Status DosFs::make_directory(std::string_view path, FileAccess access) {
    Result<Resolved> resolved = resolve_dos(*this, cache_->listings, path);
    if (!resolved) return resolved.status();
    const std::string& target = resolved->path;
    const bool is_private = access == FileAccess::Private;
    if (resolved->exists) {
        // The common case (DUPES and HOLD made long ago) costs the one stat of the resolution.
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // Nothing to narrow when group and others have no bits, and a directory of another
            // user is left as it is. For 0750, the mask 077 leaves 050, so our own directory is
            // set to 0700.
            if (!is_private || (st.st_mode & 077) == 0 || st.st_uid != ::geteuid()) {
                return Status::ok();
            }
            if (::chmod(target.c_str(), 0700) != 0) {
                return Status::from_errno("cannot narrow the mode of " + target, errno);
            }
            return Status::ok();
        }
    }
    // Existing components are already resolved; create each missing one in turn.
    for (std::size_t end = 1; end <= target.size(); ++end) {
        // Stops before each '/' after the leading one and at the end: "/srv/out/hold" is tried as
        // "/srv", "/srv/out" and "/srv/out/hold".
        if (end != target.size() && target[end] != '/') continue;
        const std::string prefix = target.substr(0, end);
        const bool last = end == target.size();
        if (::mkdir(prefix.c_str(), last && is_private ? 0700 : 0777) == 0) {
            auto [dir, name] = split_parent(prefix);
            cache_->listings.note_added(dir, name);
            continue;
        }
        const int err = errno;
        struct stat st {};
        // mkdir is tried without looking first, so a component already there, or made by another
        // program meanwhile, ends up here and is accepted if it is a directory or a link to one.
        if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        // EEXIST here means something other than a directory holds the name, which ENOTDIR tells
        // the caller more plainly.
        return Status::from_errno("cannot create the directory " + prefix,
                                  err == EEXIST ? ENOTDIR : err);
    }
    return Status::ok();
}

// Works on an existing file and does not create one. A length beyond the present end extends the
// file with zero bytes.
Status DosFs::set_length(std::string_view path, std::uint64_t length) {
    Result<Resolved> resolved = resolve_dos(*this, cache_->listings, path);
    if (!resolved) return resolved.status();
    while (::truncate(resolved->path.c_str(), static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) {
            return Status::from_errno("cannot set the length of " + resolved->path, errno);
        }
    }
    return Status::ok();
}

long DosFs::directory_reads() const { return cache_->listings.reads(); }

// An empty path clears every listing, unlike in find(), where it means the current directory; pass
// "." to forget that one. A path that cannot be resolved is ignored.
void DosFs::forget(std::string_view dir_path) {
    if (dir_path.empty()) {
        cache_->listings.clear();
        return;
    }
    Result<Resolved> resolved = resolve_dos(*this, cache_->listings, dir_path);
    if (resolved) cache_->listings.forget(resolved->path);
}

}  // namespace marl
