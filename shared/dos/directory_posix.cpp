// Directory: new files linked into place from an unnamed file, and listings by entry type.
#include "shared/dos/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include "shared/dos/wildcard.h"

namespace marl {

namespace {

constexpr int kTempNameTries = 100;
constexpr std::size_t kMaxBaseInTempName = 200;  // keeps the temporary name under NAME_MAX

Status write_fd(int fd, std::span<const std::uint8_t> data, const std::string& what) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Status::from_errno("cannot write " + what, errno);
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return Status::ok();
}

// How linkat gives an unnamed file its name. AT_EMPTY_PATH on the descriptor itself needs a
// capability on older kernels; the /proc link of the descriptor works for everyone. The first
// refusal is remembered (`refused`), so it costs one failed call, not one a file.
int link_unnamed(int fd, int dir_fd, const std::string& name, std::atomic<bool>& refused) {
    if (!refused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM) return errno;
        refused.store(true, std::memory_order_relaxed);
    }
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

// Errors with which a kernel or file system says it has no O_TMPFILE.
bool no_unnamed_files(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// ".NAME.tmpXXXXXX": hidden, so a directory search of normal files never reports it. `seed`
// (the process id, taken when the directory was opened) and `serial` vary it; a clash only means
// another try.
std::string temp_name(std::string_view base, unsigned long seed, unsigned long serial) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned long mix = (seed << 20) ^ (serial * 2654435761ul);
    std::string name = ".";
    name += base.substr(0, kMaxBaseInTempName);
    name += ".tmp";
    for (int k = 0; k < 6; ++k) {
        name += kDigits[mix % 36];
        mix /= 36;
    }
    return name;
}

}  // namespace

Status Directory::create_by_temp_name(const std::string& name, std::span<const std::uint8_t> data,
                                      unsigned mode) const {
    const int dir_fd = fd_;
    const std::string& dir_path = path_;
    const std::string target = path_of(name);
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        const std::string temp = temp_name(name, name_seed_, name_serial_.fetch_add(1));
        const int fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EINTR || errno == EEXIST) continue;
            return Status::from_errno("cannot create a temporary file in " + dir_path, errno);
        }
        Status status = write_fd(fd, data, dir_path + "/" + temp);
        if (::close(fd) != 0 && status) status = Status::from_errno("cannot write " + target, errno);
        if (status &&
            ::renameat2(dir_fd, temp.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) != 0) {
            int err = errno;
            if (err == EINVAL || err == ENOSYS) {
                // No RENAME_NOREPLACE here: link (which never replaces), then drop the temporary.
                err = ::linkat(dir_fd, temp.c_str(), dir_fd, name.c_str(), 0) == 0 ? 0 : errno;
            }
            if (err != 0) status = Status::from_errno("cannot create " + target, err);
        }
        // Gone after a rename; after a link or a failure it is the temporary name that goes.
        ::unlinkat(dir_fd, temp.c_str(), 0);
        return status;
    }
    return Status::from_errno("cannot create a temporary file in " + dir_path, EEXIST);
}

Result<Directory> Directory::open(const std::string& host_path) {
    int fd;
    do {
        fd = ::open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Status::from_errno("cannot open the directory " + host_path, errno);
    std::string path = host_path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return Directory(fd, std::move(path));
}

Directory::Directory(int fd, std::string path)
    : fd_(fd), path_(std::move(path)), name_seed_(static_cast<unsigned long>(::getpid())) {}

Directory::Directory(Directory&& other) noexcept { *this = std::move(other); }

Directory& Directory::operator=(Directory&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        name_seed_ = other.name_seed_;
        name_serial_.store(other.name_serial_.load());
        empty_path_refused_.store(other.empty_path_refused_.load());
    }
    return *this;
}

Directory::~Directory() {
    if (fd_ >= 0) ::close(fd_);
}

std::string Directory::path_of(std::string_view name) const {
    std::string path = path_ == "/" ? std::string() : path_;
    path += '/';
    path += name;
    return path;
}

Status Directory::create_file(std::string_view name_view, std::span<const std::uint8_t> data,
                              CreateMethod method, FileAccess access) const {
    const std::string name(name_view);
    const unsigned mode = access == FileAccess::Private ? 0600 : 0666;
    if (method == CreateMethod::InPlace) {
        int fd;
        do {
            fd = ::openat(fd_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return Status::from_errno("cannot create " + path_of(name), errno);
        Status status = write_fd(fd, data, path_of(name));
        if (::close(fd) != 0 && status) status = Status::from_errno("cannot write " + path_of(name), errno);
        if (!status) ::unlinkat(fd_, name.c_str(), 0);
        return status;
    }
    if (method == CreateMethod::Unnamed) {
        int fd;
        do {
            fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && !no_unnamed_files(errno))
            return Status::from_errno("cannot create " + path_of(name), errno);
        if (fd >= 0) {
            // Until it is linked the file has no name: a failure anywhere leaves nothing behind.
            Status status = write_fd(fd, data, path_of(name));
            if (status) {
                if (const int err = link_unnamed(fd, fd_, name, empty_path_refused_); err != 0)
                    status = Status::from_errno("cannot create " + path_of(name), err);
            }
            if (::close(fd) != 0 && status) {
                // The name is in place but the data may not be: take it back out.
                status = Status::from_errno("cannot write " + path_of(name), errno);
                ::unlinkat(fd_, name.c_str(), 0);
            }
            return status;
        }
    }
    return create_by_temp_name(name, data, mode);
}

Result<File> Directory::open_read(std::string_view name) const {
    const std::string path = path_of(name);
    int fd;
    do {
        fd = ::openat(fd_, std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Status::from_errno("cannot open " + path, errno);
    return File(fd, path);
}

Status Directory::remove(std::string_view name) const {
    if (::unlinkat(fd_, std::string(name).c_str(), 0) != 0)
        return Status::from_errno("cannot delete " + path_of(name), errno);
    return Status::ok();
}

Status Directory::for_each_file(std::string_view pattern,
                                const std::function<void(std::string_view name)>& visit) const {
    // A descriptor of its own: a listing has a position, which the held descriptor must not share.
    const int list_fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (list_fd < 0) return Status::from_errno("cannot list " + path_, errno);
    DIR* stream = ::fdopendir(list_fd);
    if (stream == nullptr) {
        const int err = errno;
        ::close(list_fd);
        return Status::from_errno("cannot list " + path_, err);
    }
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name.front() == '.' || !wildcard_match(pattern, name)) continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            // A name removed meanwhile, or a dangling link, is simply not listed.
            regular = ::fstatat(list_fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) visit(name);
        errno = 0;
    }
    const int err = errno;
    ::closedir(stream);
    if (err != 0) return Status::from_errno("cannot list " + path_, err);
    return Status::ok();
}

}  // namespace marl
