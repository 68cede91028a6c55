#include "processor/file_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "processor/regular_file.h"

namespace marl {

namespace {

// Errors with which copy_file_range says "not for this pair of files", not "the copy failed".
bool kernel_copy_refused(int err) {
    return err == EXDEV || err == ENOSYS || err == EINVAL || err == EOPNOTSUPP || err == EPERM;
}

// Copies from the current offset of `in` to the end, appending at the current offset of `out`.
Result<std::uint64_t> copy_by_buffer(File& in, File& out, std::uint64_t size_hint) {
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::clamp<std::uint64_t>(size_hint, 1, kCopyBufferSize)));
    std::uint64_t copied = 0;
    for (;;) {
        auto got = in.read(buffer);
        if (!got) return got.status();
        if (*got == 0) return copied;
        if (Status st = out.write_all(std::span<const std::uint8_t>(buffer.data(), *got)); !st) {
            return st;
        }
        copied += *got;
    }
}

Result<std::uint64_t> copy_contents(File& in, File& out, std::uint64_t size, CopyEngine engine) {
    std::uint64_t copied = 0;
    if (engine == CopyEngine::KernelFirst) {
        constexpr std::size_t kChunk = std::size_t{1} << 30;
        for (;;) {
            const ssize_t n = ::copy_file_range(in.fd(), nullptr, out.fd(), nullptr, kChunk, 0);
            if (n > 0) {
                copied += static_cast<std::uint64_t>(n);
                continue;
            }
            if (n == 0) return copied;
            if (errno == EINTR) continue;
            if (!kernel_copy_refused(errno)) return Status::from_errno("copy_file_range", errno);
            break;  // the offsets of both files stand where the kernel stopped
        }
    }
    auto rest = copy_by_buffer(in, out, size > copied ? size - copied : 0);
    if (!rest) return rest.status();
    return copied + *rest;
}

std::string parent_directory(const std::string& host_path) {
    const auto slash = host_path.rfind('/');
    return slash == std::string::npos ? std::string(".") : host_path.substr(0, slash);
}

std::string base_name(const std::string& host_path) {
    const auto slash = host_path.rfind('/');
    return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

// Copies into the already created temporary file; the caller removes it on failure.
Status fill_temporary(File& in, File& out, CopyEngine engine) {
    struct stat source {};
    if (::fstat(in.fd(), &source) != 0) return Status::from_errno("fstat", errno);
    auto copied = copy_contents(in, out, static_cast<std::uint64_t>(source.st_size), engine);
    if (!copied) return copied.status();
    // A file that changed while it was copied has no defined contents; stop rather than guess.
    if (*copied != static_cast<std::uint64_t>(source.st_size)) {
        return Status::error("the file changed while it was copied", EIO);
    }
    if (Status st = out.set_length(*copied); !st) return st;
    // Keep the file's own date, as a rename would, so both ways list the same date.
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out.fd(), times) != 0) return Status::from_errno("futimens", errno);
    if (Status st = out.sync(); !st) return st;
    return out.close();
}

// Whether the name `path` is the file `checked` itself (a link is not followed).
bool names_file(DosFs& fs, std::string_view path, const struct stat& checked) {
    Result<std::string> host = fs.host_path(path);
    struct stat named {};
    return host && ::lstat(host->c_str(), &named) == 0 && same_file(named, checked);
}

// Whether the name `path` is there and another file than `checked`.
bool names_another_file(DosFs& fs, std::string_view path, const struct stat& checked) {
    Result<std::string> host = fs.host_path(path);
    struct stat named {};
    return host && ::lstat(host->c_str(), &named) == 0 && !same_file(named, checked);
}

// The file that took the checked one's name was renamed to `move`: it goes back to `from`
// (never over a file that has arrived there since), or, when it cannot, out of the area, so
// that nothing but checked files is ever found there.
void put_back(DosFs& fs, std::string_view from, std::string_view move, std::ostream& log) {
    Status back = fs.rename_noreplace(move, from);
    if (back) {
        log << "  It was moved to " << move << " and is put back\n";
        return;
    }
    Status gone = fs.remove(move);
    log << "  It was moved to " << move << " and cannot be put back (" << back.message()
        << "): " << (gone ? std::string("deleted there") : "cannot be deleted: " + gone.message())
        << "\n";
}

Status replaced_after_check(std::string_view from, std::ostream& log) {
    log << "  " << from << " is not the file that was checked: another took its name\n";
    return Status::error(std::string(from) + " was replaced after its check", kReplacedAfterCheck);
}

}  // namespace

Status copy_into_place(DosFs& fs, File& in, std::string_view move, CopyEngine engine) {
    if (Status st = in.seek(0); !st) return st;
    auto destination = fs.host_path(move);
    if (!destination) return destination.status();

    // Hidden (a leading dot) so that no directory search reports it while it is incomplete.
    const std::string temporary = parent_directory(*destination) + "/." +
                                  base_name(*destination) + ".part-" +
                                  std::to_string(static_cast<long>(::getpid()));
    auto out = fs.open(temporary, OpenMode::CreateTruncate);
    if (!out) return out.status();

    Status st = fill_temporary(in, *out, engine);
    if (st) st = fs.rename_replace(temporary, move);
    if (!st) {
        // The failure being reported is the copy's; a temporary file that cannot be removed
        // either is hidden and is truncated by the next attempt of the same name.
        (void)out->close();
        (void)fs.remove(temporary);
    }
    return st;
}

Status move_file(DosFs& fs, File& checked, std::string_view from, std::string_view move,
                 std::ostream& log, CopyEngine engine) {
    struct stat mine {};
    Status st = ::fstat(checked.fd(), &mine) == 0 ? Status::ok()
                                                   : Status::from_errno("fstat", errno);
    // Another file in the checked one's place is not moved at all; one renamed there in the
    // moment before the rename is found at the destination, and put back.
    if (st && names_another_file(fs, from, mine)) return replaced_after_check(from, log);
    if (st) st = fs.rename_replace(from, move);
    if (st) {
        if (names_file(fs, move, mine)) return Status::ok();
        Status refused = replaced_after_check(from, log);
        put_back(fs, from, move, log);
        return refused;
    }
    const bool copying = st.error_code() == EXDEV;
    if (copying) st = copy_into_place(fs, checked, move, engine);
    if (!st) {
        log << "Unable to move " << from << " to " << move << ": " << st.message()
            << ", TIC kept for the next run\n";
        return st;
    }
    // From here the file is complete at its destination: the source goes (while its name is
    // still the copied file's), and a failure to remove it is reported but does not undo the
    // move.
    if (copying && names_file(fs, from, mine)) {
        if (Status gone = fs.remove(from); !gone) {
            log << "Unable to delete " << from << ": " << gone.message() << "\n";
        }
    }
    return Status::ok();
}

}  // namespace marl
