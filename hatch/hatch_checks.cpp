/*
 * Decides whether a path may be hatched, takes the file's CRC-32, and looks a name and CRC up in a
 * duplicate database. Opening comes first and the checks follow on the open descriptor;
 * hatch_file_crc reads through the File that open_hatch_file returns. The duplicate search stands
 * apart and takes the CRC as an argument. No state is kept between calls, and each refusal carries
 * a short cause that a caller can put after its own words.
 */
#include "hatch/hatch_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <unordered_set>

#include "hatch/hatch_report.h"
#include "shared/records/crc32.h"
#include "shared/records/dupe_database.h"

namespace marl {

namespace {

Status refused(std::string cause, int code = 0) { return Status::error(std::move(cause), code); }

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
        // O_NONBLOCK keeps the open of a pipe without a writer from waiting, so the S_ISREG check
        // below can refuse it. O_NOFOLLOW looks at the last component only; linked directories on
        // the way are still passed through.
        fd = ::open(host->c_str(),
                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENOTDIR arises when a plain file stands where a directory is needed, as in
        // FILES\NEWS.ZIP\X. Callers get ENOENT for both.
        if (errno == ENOENT || errno == ENOTDIR) return refused("no such file", ENOENT);
        // With `follow`, ELOOP means a chain of links that does not resolve, so it gets the
        // system's text instead of the hint.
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
    // Compared as the processor compares records: the name as a record stores it, the CRC as
    // a value, so a record of "00B382DC" is this file's as much as one of "B382DC".
    char crc_text[9];
    // Eight hex digits and the terminator fill the array exactly. No zeros are padded: 0x001685F0
    // gives "1685F0".
    std::snprintf(crc_text, sizeof crc_text, "%X", static_cast<unsigned>(crc));
    // The searched name and CRC go through the same record and key functions as a stored record,
    // so both sides of the comparison are cut and spelt alike.
    const std::string own = dupe_match_key(dupe_key(make_dupe_record(file_name, crc_text)));
    for (const std::string& key : *keys) {
        if (dupe_match_key(key) == own) return true;
    }
    return false;
}

}  // namespace marl
