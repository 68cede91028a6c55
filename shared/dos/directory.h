// A directory held open by its descriptor: the run resolves a directory's path once and then
// creates and lists names in it without resolving the path again.
//
// Names given to a Directory are host names used as they are (no drive letters, no separators,
// no search without regard to case): they are the names the program chose itself.
// A Directory is safe to use from several threads at once; it is moved, never copied.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "shared/dos/file.h"
#include "shared/dos/status.h"

namespace marl {

// How a new file gets its name (see Directory::create_file).
enum class CreateMethod {
    Unnamed,        // O_TMPFILE, then linkat; falls back to TemporaryName where unsupported
    TemporaryName,  // a hidden temporary name, then renameat2(RENAME_NOREPLACE)
    // open(O_CREAT | O_EXCL) and written under its name: the cheapest create, but a reader could
    // see the file half written (and a crash can leave it so). Only for a file no one reads
    // before a file written after it names it, such as an outbound TIC before its message or
    // flow line; a write that fails removes it.
    InPlace,
};

class Directory {
public:
    Directory() = default;
    // Opens the directory at `host_path` (an existing host path, as DosFs::host_path gives it).
    static Result<Directory> open(const std::string& host_path);

    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&& other) noexcept;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The host path it was opened by, without a trailing '/' (for messages and for texts that
    // name files in it, such as netmail subjects).
    const std::string& path() const { return path_; }
    std::string path_of(std::string_view name) const;

    // Creates `name` holding `data`. The file has one directory entry and (unless InPlace)
    // appears whole: it is built unnamed and linked into place. No method replaces a file: an
    // existing name is an error with EEXIST and leaves that file untouched. A failure leaves
    // nothing behind. Private: the file is 0600 from its creation (see FileAccess).
    Status create_file(std::string_view name, std::span<const std::uint8_t> data,
                       CreateMethod method = CreateMethod::Unnamed,
                       FileAccess access = FileAccess::Shared) const;

    // Opens the file `name` for reading (no share mode: a deny-none read).
    Result<File> open_read(std::string_view name) const;
    // Removes the file `name`.
    Status remove(std::string_view name) const;

    // Calls `visit` with the name of each entry matching the DOS wildcard `pattern` (without
    // regard to case) that is a regular file and not hidden (no leading dot), in directory order.
    // The entries' types come from the listing itself: a stat only for a link or an entry whose
    // type the file system does not report (a link to a regular file counts as one).
    Status for_each_file(std::string_view pattern,
                         const std::function<void(std::string_view name)>& visit) const;

private:
    Directory(int fd, std::string path);
    Status create_by_temp_name(const std::string& name, std::span<const std::uint8_t> data,
                               unsigned mode) const;

    int fd_ = -1;
    std::string path_;
    unsigned long name_seed_ = 0;                           // varies the temporary names
    mutable std::atomic<unsigned long> name_serial_{0};
    mutable std::atomic<bool> empty_path_refused_{false};   // see create_file
};

}  // namespace marl
