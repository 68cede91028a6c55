// An open file: RAII over a POSIX descriptor, with share modes as advisory locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "shared/dos/status.h"

namespace marl {

enum class OpenMode {
    Read,             // existing file, read only
    ReadWrite,        // existing file, read and write
    ReadWriteCreate,  // read and write, created when missing, never truncated
    WriteCreate,      // write only, created when missing, never truncated
    Append,           // write only at the end, created when missing
    CreateTruncate,   // write only, created or emptied
    CreateNew,        // write only, created; an existing file is an error (EEXIST)
};

// DenyWrite: an exclusive open-file-description lock (F_OFD_SETLK) on the whole file, held while
// the File is open; it excludes other DenyWrite holders, also a second File in this process.
// DenyNone: no lock.
enum class Share { DenyNone, DenyWrite };

// Who may use what the programs create. Shared: as the umask allows (files 0666, directories 0777,
// less the umask). Private: the node's user only (files 0600, directories 0700) whatever the
// umask, for what holds passwords (NODES.TIC, marlock.toml, TICs in HOLD, journals) and the
// configuration directory's own subdirectories; an existing one of ours that is wider is
// narrowed.
enum class FileAccess { Shared, Private };

class File {
public:
    File() = default;
    explicit File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Reads up to buffer.size() bytes; fewer only at the end of the file (EINTR retried).
    Result<std::size_t> read(std::span<std::uint8_t> buffer);
    Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer);
    // Writes every byte or fails (short writes continued).
    Status write_all(std::span<const std::uint8_t> data);
    Status write_all(std::string_view text);
    Status seek(std::uint64_t offset);
    Result<std::uint64_t> seek_end();
    Result<std::uint64_t> size() const;
    // The offset of the first byte at or after `offset` that holds data, passing over the holes
    // of a sparse file (which read as zeros): the file's size when only a hole follows, and
    // `offset` itself where the file system does not tell.
    Result<std::uint64_t> next_data(std::uint64_t offset) const;
    Status set_length(std::uint64_t length);
    Status sync();
    // Closes now and reports the close's error (a write error NFS reports late, say).
    Status close();

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace marl
