// An open file over a POSIX descriptor: EINTR-safe loops, errors as values.
#include "shared/dos/file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl {

namespace {

// Gives every operation on a File without a descriptor the same EBADF error. A default-constructed
// File has no path either, so "file" stands in for it.
Status not_open(const std::string& path) {
    return Status::from_errno(path.empty() ? std::string("file") : path, EBADF);
}

}  // namespace

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    // Ownership moves with the number: leaving -1 here keeps the destructor of `other` from
    // closing the descriptor this object now holds.
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    // Moving a File onto itself must do nothing, or its descriptor would be closed and then lost
    // as -1.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);  // silently, as the destructor: the caller replaced it
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

File::~File() {
    // A caller that cares about close errors calls close() first.
    if (fd_ >= 0) ::close(fd_);
}

// Reads from the descriptor's current position and advances it, asking again after a short read:
// for 100 bytes, a read of 60 is followed by a request for 40. An empty buffer gives 0 without a
// system call, so 0 means the end of the file only for a buffer with room.
Result<std::size_t> File::read(std::span<std::uint8_t> buffer) {
    if (fd_ < 0) return not_open(path_);
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Status::from_errno("cannot read " + path_, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Uses pread, which leaves the descriptor's position alone. The offset advances by what has
// arrived: after 60 bytes from offset 1000, the next request starts at 1060.
Result<std::size_t> File::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    if (fd_ < 0) return not_open(path_);
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Status::from_errno("cannot read " + path_, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// On failure an earlier part of the data may already be in the file, and the error does not tell
// how much.
Status File::write_all(std::span<const std::uint8_t> data) {
    if (fd_ < 0) return not_open(path_);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Status::from_errno("cannot write " + path_, errno);
        }
        // A write of nothing sets no errno and would keep the loop going forever, so it is
        // reported as EIO.
        if (n == 0) return Status::from_errno("cannot write " + path_, EIO);
        done += static_cast<std::size_t>(n);
    }
    return Status::ok();
}

Status File::write_all(std::string_view text) {
    return write_all(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Status File::seek(std::uint64_t offset) {
    if (fd_ < 0) return not_open(path_);
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        return Status::from_errno("cannot seek in " + path_, errno);
    }
    return Status::ok();
}

// Moves the position to the end as well as returning it; size() gives the length without moving
// anything.
Result<std::uint64_t> File::seek_end() {
    if (fd_ < 0) return not_open(path_);
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return Status::from_errno("cannot seek in " + path_, errno);
    return static_cast<std::uint64_t>(end);
}

Result<std::uint64_t> File::size() const {
    if (fd_ < 0) return not_open(path_);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Status::from_errno("cannot stat " + path_, errno);
    return static_cast<std::uint64_t>(st.st_size);
}

// Although const, this moves the descriptor's position when the seek succeeds. for_each_line is
// unaffected because it reads through read_at with offsets of its own.
Result<std::uint64_t> File::next_data(std::uint64_t offset) const {
    if (fd_ < 0) return not_open(path_);
    const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return static_cast<std::uint64_t>(data);
    if (errno == ENXIO) {
        Result<std::uint64_t> end = size();
        // ENXIO means that no data follows `offset`. With a size of 100, offset 40 gives 100 and
        // offset 150 stays 150; a result below `offset` would make the subtraction in
        // for_each_line wrap around.
        return end ? std::max(offset, *end) : end;
    }
    if (errno == EINVAL) return offset;  // no SEEK_DATA here: everything counts as data
    return Status::from_errno("cannot seek in " + path_, errno);
}

// Lengthening adds bytes that read as zeros, shortening drops the tail; the position stays where
// it was in both cases.
Status File::set_length(std::uint64_t length) {
    if (fd_ < 0) return not_open(path_);
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) return Status::from_errno("cannot set the length of " + path_, errno);
    }
    return Status::ok();
}

Status File::sync() {
    if (fd_ < 0) return not_open(path_);
    if (::fsync(fd_) != 0) return Status::from_errno("cannot sync " + path_, errno);
    return Status::ok();
}

Status File::close() {
    if (fd_ < 0) return Status::ok();
    const int fd = fd_;
    // Cleared before the close, whatever its outcome: the destructor must not close this number
    // again, since another open may have been given it by then. A second close() finds -1 and
    // succeeds.
    fd_ = -1;
    // Linux releases the descriptor even when close fails, so it is never retried; an EINTR
    // may hide a lost write, so it is reported like any other error.
    if (::close(fd) != 0) {
        return Status::from_errno("cannot close " + path_, errno);
    }
    return Status::ok();
}

}  // namespace marl
