// Whole files that nobody ever sees half written, and whose failures leave nothing behind: a new
// file is built unnamed and linked into place (Directory::create_file); a replaced one is
// written under a temporary name in the target's directory and renamed over it.
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/dos/directory.h"
#include "shared/dos/dos_fs_internal.h"

namespace marl {

namespace {

constexpr int kTempNameTries = 100;
constexpr std::size_t kMaxBaseInTempName = 200;  // keeps the temporary name under NAME_MAX

// ".NAME.tmpXXXXXX": hidden, so a directory search of normal files never reports it.
std::string temp_name(const std::string& dir, const std::string& base, unsigned long serial) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned long mix = (static_cast<unsigned long>(::getpid()) << 20) ^ (serial * 2654435761ul);
    std::string suffix(6, '0');
    for (char& c : suffix) {
        c = kDigits[mix % 36];
        mix /= 36;
    }
    std::string path = dir == "/" ? "/" : dir + "/";
    path += '.';
    path += base.substr(0, kMaxBaseInTempName);
    path += ".tmp";
    path += suffix;
    return path;
}

struct TempFile {
    std::string path;
    File file;
};

Result<TempFile> create_temp(const std::string& dir, const std::string& base,
                             unsigned long& counter, FileAccess access) {
    // A private file is never readable by others, not even before its mode is set.
    const mode_t mode = access == FileAccess::Private ? 0600 : 0666;
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        std::string path = temp_name(dir, base, counter++);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return TempFile{path, File(fd, path)};
        if (errno == EINTR || errno == EEXIST) continue;
        return Status::from_errno("cannot create a temporary file in " + dir, errno);
    }
    return Status::from_errno("cannot create a temporary file in " + dir, EEXIST);
}

// Writes and closes the temporary file, checking both. The caller removes it on failure.
Status fill_temp(TempFile& temp, std::span<const std::uint8_t> data, const std::string& target,
                 bool keep_target_mode, FileAccess access) {
    Status status = temp.file.write_all(data);
    if (status && keep_target_mode && access == FileAccess::Shared) {
        // A replaced file keeps its permissions (a config file readable by the BBS, say).
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && ::fchmod(temp.file.fd(), st.st_mode & 07777) != 0) {
            status = Status::from_errno("cannot set the mode of " + temp.path, errno);
        }
    }
    Status closed = temp.file.close();
    if (status && !closed) status = closed;
    return status;
}

}  // namespace

Status DosFs::write_new_file_atomically(std::string_view path, std::span<const std::uint8_t> data) {
    Result<fs_detail::Resolved> resolved = fs_detail::resolve_dos(*this, cache_->listings, path);
    if (!resolved) return resolved.status();
    const std::string& target = resolved->path;
    // Resolving found the name in any case: a file that differs only in case is taken as well.
    if (resolved->exists) return Status::from_errno("cannot create " + target, EEXIST);
    auto [dir, name] = fs_detail::split_parent(target);

    Result<Directory> parent = Directory::open(dir);
    if (!parent) return Status::from_errno("cannot create " + target, parent.status().error_code());
    if (Status created = parent->create_file(name, data); !created) {
        cache_->listings.note_changed(dir);
        return created;
    }
    cache_->listings.note_added(dir, name);
    return Status::ok();
}

Result<Directory> DosFs::open_directory(std::string_view path) {
    Result<fs_detail::Resolved> resolved = fs_detail::resolve_dos(*this, cache_->listings, path);
    if (!resolved) return resolved.status();
    return Directory::open(resolved->path);
}

Status DosFs::replace_file_atomically(std::string_view path, std::span<const std::uint8_t> data,
                                     FileAccess access) {
    Result<fs_detail::Resolved> resolved = fs_detail::resolve_dos(*this, cache_->listings, path);
    if (!resolved) return resolved.status();
    const std::string& target = resolved->path;
    auto [dir, name] = fs_detail::split_parent(target);

    Result<TempFile> temp = create_temp(dir, name, cache_->temp_counter, access);
    if (!temp) return temp.status();
    Status status = fill_temp(*temp, data, target, resolved->exists, access);
    if (status && ::rename(temp->path.c_str(), target.c_str()) != 0) {
        status = Status::from_errno("cannot replace " + target, errno);
    }
    if (!status) {
        ::unlink(temp->path.c_str());  // as above: the first error is reported
        cache_->listings.note_changed(dir);
        return status;
    }
    cache_->listings.note_added(dir, name);
    return Status::ok();
}

}  // namespace marl
