// The checks of a hatch before anything is written: the file named in the form must be one
// readable regular file (its CRC-32 is taken on the way), and, when asked, the area's duplicate
// database must not hold it already.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/dos/dos_fs.h"
#include "shared/dos/status.h"

namespace marl {

// The file the path text names, open for reading. Refused, with the cause as the message ("no
// such file", "it is a directory", "a wildcard names no single file", "permission denied"...): an
// empty path, a path holding a wildcard (* or ?), a missing file, a directory, anything that is
// not a regular file (a pipe, a device: never waited on), a file that cannot be opened. Unless
// `follow`, also a symbolic link (the file itself, not one of its directories) and a file owned
// by another user than this program's: the mailer would send whatever such a name reaches when
// it sends. The file is only read.
Result<File> open_hatch_file(DosFs& fs, std::string_view path, bool follow);

// The CRC-32 of that file (open_hatch_file's refusals, and a file that cannot be read).
Result<std::uint32_t> hatch_file_crc(DosFs& fs, std::string_view path, bool follow = false);

// Whether the duplicate database `dupfile` holds a record of `file_name` whose CRC has the value
// `crc`: names compared as the records store them (the first 12 characters, upper-cased), CRCs
// by value, however a record spells its CRC text (leading zeros or none, any case). A missing
// database holds nothing; one that cannot be read is an error.
Result<bool> already_recorded(DosFs& fs, std::string_view dupfile, std::string_view file_name,
                              std::uint32_t crc);

}  // namespace marl
