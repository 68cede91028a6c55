#include "hatch/hatch_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <unordered_set>

#include "hatch/hatch_report.h"
#include "shared/records/crc32.h"
#include "shared/records/dupe_database.h"

namespace marl {

namespace {

constexpr std::size_t kNameField = 12, kCrcAt = 13, kCrcField = 8;

Status refused(std::string cause, int code = 0) { return Status::error(std::move(cause), code); }

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The value of a CRC text of one to eight hexadecimal digits, in either case.
std::optional<std::uint32_t> crc_value(std::string_view text) {
    if (text.empty() || text.size() > kCrcField) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// A record's key (its text up to the NUL) as name field and CRC value.
struct RecordedFile {
    std::string_view name;
    std::optional<std::uint32_t> crc;
};
RecordedFile parse_key(std::string_view key) {
    RecordedFile file;
    file.name = trimmed(key.substr(0, std::min(key.size(), kNameField)));
    if (key.size() > kCrcAt) file.crc = crc_value(trimmed(key.substr(kCrcAt, kCrcField)));
    return file;
}

}  // namespace

Result<File> open_hatch_file(DosFs& fs, std::string_view path, bool follow) {
    if (path.empty()) return refused("no file named");
    if (path.find_first_of("*?") != std::string_view::npos)
        return refused("a wildcard names no single file");
    Result<std::string> host = fs.host_path(path);
    if (!host) return host.status();
    // Checked on the descriptor that is then read: a name swapped meanwhile changes nothing.
    int fd;
    do {
        fd = ::open(host->c_str(),
                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return refused("no such file", ENOENT);
        if (errno == ELOOP && !follow) {
            return refused("it is a symbolic link (--follow hatches the file it names)", ELOOP);
        }
        return refused(errno_text(errno), errno);
    }
    File file(fd, *host);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) return refused(errno_text(errno), errno);
    if (S_ISDIR(opened.st_mode)) return refused("it is a directory", EISDIR);
    if (!S_ISREG(opened.st_mode)) return refused("it is not a regular file");
    if (!follow && opened.st_uid != ::geteuid()) {
        return refused("it belongs to another user (uid " + std::to_string(opened.st_uid) +
                           ") (--follow hatches it)",
                       EPERM);
    }
    return file;
}

Result<std::uint32_t> hatch_file_crc(DosFs& fs, std::string_view path, bool follow) {
    Result<File> file = open_hatch_file(fs, path, follow);
    if (!file) return file.status();
    Result<std::uint32_t> crc = crc32_of(*file);
    if (!crc) return refused("cannot be read: " + crc.status().message(), crc.status().error_code());
    return *crc;
}

Result<bool> already_recorded(DosFs& fs, std::string_view dupfile, std::string_view file_name,
                              std::uint32_t crc) {
    Result<std::unordered_set<std::string>> keys = read_dupe_keys(fs, dupfile);
    if (!keys) return keys.status();
    // The name as a record of this file stores it.
    const DupeRecord own = make_dupe_record(file_name, "0");
    const std::string own_key = dupe_key(own);
    const std::string_view own_name = parse_key(own_key).name;
    for (const std::string& key : *keys) {
        const RecordedFile recorded = parse_key(key);
        if (recorded.crc == crc && recorded.name == own_name) return true;
    }
    return false;
}

}  // namespace marl
