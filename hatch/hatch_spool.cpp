/*
 * Puts the file to be hatched into the spool directory under its own name, as a hard link where
 * that is possible and as a copy otherwise, and returns its host path, CRC and size. The source is
 * opened and checked once, and linking, copying and the CRC all work on that descriptor. A name
 * already taken moves the attempt on to the next numbered subdirectory, so a waiting file is never
 * overwritten. unspool undoes one such placement.
 */
#include "hatch/hatch_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "hatch/hatch_checks.h"
#include "shared/dos/drive_map.h"
#include "shared/records/crc32.h"
#include "shared/records/node_directories.h"

namespace marl {

namespace {

constexpr int kPlaces = 1000;  // S/NAME, then S/1/NAME ... S/999/NAME

// Hard-links the open file at `target`: 0 when done, else the errno (EEXIST: the name is taken).
int link_open_file(const File& file, const std::string& target) {
    // Linking through the descriptor's /proc entry gives the file that was checked, even if its
    // name has since come to mean another. AT_SYMLINK_FOLLOW is needed because that entry is
    // itself a symbolic link.
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

// Copies the open file to the new file `target` (created 0600, never over another), taking the
// CRC of the bytes written and counting them in `copied`; the copy keeps the file's modification
// time.
Result<std::uint32_t> copy_open_file(File& file, const struct stat& st, const std::string& target,
                                     std::uint64_t& copied) {
    int out;
    do {
        // O_EXCL makes a taken name fail with EEXIST, which spool_hatch_file reads as "try the
        // next place".
        out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (out < 0 && errno == EINTR);
    if (out < 0) return Status::from_errno("cannot create " + target, errno);
    File copy(out, target);
    std::vector<std::uint8_t> buffer(1 << 16);
    std::uint32_t crc = 0;
    Status status;
    for (;;) {
        Result<std::size_t> got = file.read(buffer);
        if (!got) {
            status = Status::error("cannot be read: " + got.status().message(),
                                   got.status().error_code());
            break;
        }
        if (*got == 0) break;
        const std::span<const std::uint8_t> bytes(buffer.data(), *got);
        if (status = copy.write_all(bytes); !status) break;
        crc = crc32_update(crc, bytes);
        copied += bytes.size();
        // A short read is taken as the end of the file. 70000 bytes come as 65536 and then 4464,
        // which ends the loop; exactly 65536 bytes need a second read that returns 0.
        if (*got < buffer.size()) break;
    }
    if (status) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(copy.fd(), times);  // only the stamp
        // The close counts as part of the copy, since a write error may surface only here; the
        // partial file is then removed below.
        status = copy.close();
    }
    if (!status) {
        ::unlink(target.c_str());
        return status;
    }
    return crc;
}

}  // namespace

Result<SpooledFile> spool_hatch_file(DosFs& fs, std::string_view path, bool follow) {
    Result<File> file = open_hatch_file(fs, path, follow);
    if (!file) return file.status();
    struct stat st {};
    if (::fstat(file->fd(), &st) != 0) return Status::from_errno("cannot stat " + file->path(), errno);
    if (Status made = fs.make_directory(kSpoolDir, FileAccess::Private); !made) return made;
    Result<std::string> spool = fs.host_path(kSpoolDir);
    if (!spool) return spool.status();
    // The name comes from the resolved host path, so the spooled file is spelt as on disk and not
    // as typed.
    const std::string name(last_path_component(file->path()));
    // A link shares the file itself: only one that no other user can change.
    bool try_link = st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
    // Each place is tried with a link first, while links are still possible, then with a copy.
    // Only a taken name leads to the next place; other copy errors end the search.
    for (int place = 0; place < kPlaces; ++place) {
        std::string dir = *spool;
        if (place > 0) {
            dir += "/" + std::to_string(place);
            // An existing numbered directory is shared with other spooled files.
            if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
                return Status::from_errno("cannot create " + dir, errno);
            }
        }
        const std::string target = dir + "/" + name;
        if (try_link) {
            const int err = link_open_file(*file, target);
            if (err == 0) {
                // Nothing has read the descriptor yet, so the CRC covers the file from its start.
                Result<std::uint32_t> crc = crc32_of(*file);
                if (!crc) {
                    ::unlink(target.c_str());
                    return Status::error("cannot be read: " + crc.status().message(),
                                         crc.status().error_code());
                }
                struct stat linked {};
                // The size is asked for again after the CRC was taken, because `st` dates from
                // before the link.
                if (::fstat(file->fd(), &linked) != 0) {
                    // Saved first, as unlink may change errno.
                    const int err = errno;
                    ::unlink(target.c_str());
                    return Status::from_errno("cannot stat " + file->path(), err);
                }
                return SpooledFile{target, *crc, static_cast<std::uint64_t>(linked.st_size)};
            }
            if (err == EEXIST) continue;
            // Stays off for the remaining places too; the copy below uses this same place.
            try_link = false;  // another file system, or no /proc: a copy does
        }
        std::uint64_t copied = 0;
        Result<std::uint32_t> crc = copy_open_file(*file, st, target, copied);
        if (crc) return SpooledFile{target, *crc, copied};
        // EEXIST comes from creating the target, before any byte of the source is read, so the
        // next place still copies from the start.
        if (crc.status().error_code() == EEXIST) continue;
        return crc.status();
    }
    return Status::error("cannot spool " + name + ": " + std::to_string(kPlaces) +
                             " files of that name are waiting in " + *spool,
                         EEXIST);
}

void unspool(DosFs& fs, const SpooledFile& spooled) {
    ::unlink(spooled.host_path.c_str());
    const std::string dir = spooled.host_path.substr(0, spooled.host_path.rfind('/'));
    Result<std::string> spool = fs.host_path(kSpoolDir);
    // The spool directory itself is kept. A numbered one that still holds another file makes rmdir
    // fail, which is ignored.
    if (spool && dir != *spool) ::rmdir(dir.c_str());  // only when empty
    fs.forget(dir);
}

}  // namespace marl
