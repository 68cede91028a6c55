// The platform layer's front: DOS file semantics on a POSIX file system.
//
// Every path argument is a path text as configuration and TICs hold it ("C:\FILES\NEW\",
// "\FIDO\IN\", "HOLD\VQ123456.TIC", "/srv/fido/in/"): it is mapped through the drive map, made
// absolute against this object's working directory (the process's own is never changed), and each
// existing component is found exactly first, then without regard to case in its directory.
// A component that does not exist is kept as written, so a created file gets the name given.
// Directory listings used for the case-insensitive lookup are cached for the life of the object;
// every change made through this object keeps the cache true, and forget() drops a directory
// whose contents another program may have changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dos/clock.h"
#include "shared/dos/directory.h"
#include "shared/dos/dos_stamp.h"
#include "shared/dos/drive_map.h"
#include "shared/dos/environment.h"
#include "shared/dos/file.h"
#include "shared/dos/status.h"

namespace marl {

// DOS attribute bits as the directory search reports them.
enum DosAttribute : std::uint8_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
};

// The error code of DosFs::open_regular when the name exists but is no regular file it may open
// (a symbolic link it does not follow, a pipe, a device, a socket); a directory gives EISDIR.
inline constexpr int kNotRegularFile = -1;

// Whether a symbolic link that a path's last component names is followed (DosFs::stat and
// DosFs::open_regular).
enum class Links {
    Refuse,  // not followed: open_regular refuses it like a pipe (for what other local users may
             // write, such as the outbound)
    Follow,  // followed, and open_regular requires what it leads to to be a regular file (for
             // the sysop's own configuration files, which may be linked on purpose)
};

// What a directory entry is; a link is reported as such only where it is not followed.
enum class FileType { Regular, Directory, Link, Fifo, CharDevice, BlockDevice, Socket, Other };

// "a directory", "a symbolic link", "a FIFO"...: for messages that say what sits at a name.
std::string_view file_type_text(FileType type);

struct DirEntry {
    std::string name;  // the name as stored on the host
    FileType type = FileType::Regular;
    std::uint64_t size = 0;
    DosStamp stamp;    // modification time as local DOS date and time words
    std::time_t modified = 0;  // the same instant in seconds since 1970 (age checks)
    std::uint8_t attrib = 0;
    bool is_directory() const { return (attrib & kAttrDirectory) != 0; }
};

enum class SearchKind {
    NormalFiles,           // regular files that are not hidden (no leading dot)
    FilesAndDirectories,   // the same, and directories
};

// Bounded retries of an open whose lock is held elsewhere: `attempts` tries in all, with a
// back-off between them that starts at `first_delay` and doubles up to `max_delay`.
struct RetryPolicy {
    int attempts = 1;
    std::chrono::milliseconds first_delay{10};
    std::chrono::milliseconds max_delay{200};
    static RetryPolicy once() { return {}; }
    static RetryPolicy eleven() { return {11, std::chrono::milliseconds{10}, std::chrono::milliseconds{200}}; }
};

class DosFs {
public:
    // `cwd`: the host directory that relative paths start from (absolute). `clock` paces retries.
    DosFs(std::string cwd, DriveMap drives, Clock& clock);
    ~DosFs();
    DosFs(const DosFs&) = delete;
    DosFs& operator=(const DosFs&) = delete;

    const std::string& cwd() const { return cwd_; }
    const DriveMap& drives() const { return drives_; }
    Clock& clock() { return clock_; }

    // The host path of a path text, existing components resolved without regard to case.
    Result<std::string> host_path(std::string_view path);
    bool exists(std::string_view path);             // a file or a directory
    bool is_directory(std::string_view path);
    // One entry, as a search would report it; with Links::Refuse a link is reported as itself
    // (its type Link, its own time), not as what it leads to.
    Result<DirEntry> stat(std::string_view path, Links links = Links::Follow);

    // Entries of `dir_path` whose names match the DOS wildcard `pattern`, in directory order.
    // A missing directory gives an empty list, as a DOS search that finds nothing.
    Result<std::vector<DirEntry>> find(std::string_view dir_path, std::string_view pattern,
                                       SearchKind kind = SearchKind::NormalFiles);
    // The same with the pattern as the path's last component ("C:\IN\*.TIC").
    Result<std::vector<DirEntry>> find(std::string_view dos_pattern,
                                       SearchKind kind = SearchKind::NormalFiles);

    // Opens with the share mode; a DenyWrite lock held elsewhere is retried by `retry`, and
    // when it is still held after the last attempt the error's code is EAGAIN. A read-only open
    // with DenyWrite takes a shared lock (two readers that deny writing are compatible, as in
    // DOS); CreateTruncate with DenyWrite empties the file only once the lock is held.
    // Private: a created file is 0600 (and one that existed is narrowed to it).
    Result<File> open(std::string_view path, OpenMode mode, Share share = Share::DenyNone,
                      RetryPolicy retry = RetryPolicy::once(),
                      FileAccess access = FileAccess::Shared);
    // The same, for a name that must be a regular file: a symbolic link (unless `links` is
    // Follow), a pipe, a device or a socket is refused with kNotRegularFile, a directory with
    // EISDIR, each message naming the host path and what it is. Nothing is waited on (a pipe
    // never blocks the open), written through a link, or created through a dangling one, and a
    // truncating mode empties the file only once it is known to be a regular file.
    Result<File> open_regular(std::string_view path, OpenMode mode, Links links = Links::Refuse,
                              Share share = Share::DenyNone,
                              RetryPolicy retry = RetryPolicy::once(),
                              FileAccess access = FileAccess::Shared);

    // Renames without ever replacing: an existing target is an error with EEXIST.
    Status rename_noreplace(std::string_view from, std::string_view to);
    // Renames over an existing target (used only where replacing is the intent).
    Status rename_replace(std::string_view from, std::string_view to);
    Status remove(std::string_view path);
    // Removes an empty directory (rmdir); one with entries is an error with ENOTEMPTY.
    Status remove_directory(std::string_view path);
    // Creates the directory (and missing parents); an existing directory is success. Private:
    // the directory itself (not its parents) is 0700, narrowed when it exists wider.
    Status make_directory(std::string_view path, FileAccess access = FileAccess::Shared);
    Status set_length(std::string_view path, std::uint64_t length);

    // Creates `path` holding `data` with one directory entry (Directory::create_file): never
    // half written, never replacing. A name that exists in any case is an error with EEXIST and
    // nothing is written, so the caller may pick another name.
    Status write_new_file_atomically(std::string_view path, std::span<const std::uint8_t> data);
    // Writes `data` to a temporary name and renames it over `path` (replacing it), so a crash
    // leaves either the old or the new contents. Shared: the new file keeps the mode of the one
    // it replaces; Private: it is 0600.
    Status replace_file_atomically(std::string_view path, std::span<const std::uint8_t> data,
                                   FileAccess access = FileAccess::Shared);

    // The directory `path` (found without regard to case) held open, for a run that creates or
    // lists many names in it without resolving its path again.
    Result<Directory> open_directory(std::string_view path);

    // Drops the cached listing of a directory (or of all, with an empty path).
    void forget(std::string_view dir_path = {});

    // How many times a directory listing was read for the case-insensitive lookup (searches not
    // counted): lets tests and benchmarks check that the cache does its work.
    long directory_reads() const;

private:
    Result<File> open_file(std::string_view path, OpenMode mode, Share share, RetryPolicy retry,
                           std::optional<Links> regular, FileAccess access);

    struct Cache;
    std::string cwd_;
    DriveMap drives_;
    Clock& clock_;
    std::unique_ptr<Cache> cache_;
};

// The process's current directory (for main() to construct a DosFs with): $PWD when it is
// absolute and names the same directory as "." (the path the user went in by, so a short
// symlinked path stays short in what the programs write, such as netmail subjects), else the
// physical path from getcwd().
Result<std::string> process_current_directory(const Environment& env);

}  // namespace marl
