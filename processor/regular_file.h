// Opening a file that a TIC names, or a TIC itself, only when the name is a regular file of its
// own: not a symbolic link (which could lead outside the inbound directory), a directory, a pipe
// (whose reading would wait for ever) or a device.
#pragma once

#include <string_view>

#include "shared/dos/dos_fs.h"

namespace marl {

// The error code of open_regular_file when the name exists but is no regular file of its own.
inline constexpr int kNotRegularFile = -1;

// Opens `path` when its last component is itself a regular file (a link is not followed), and
// checks that the file opened is the one looked at, so a name swapped meanwhile is refused too.
// A missing or unopenable file gives the open's error; a link, pipe, device or socket gives
// kNotRegularFile; a directory gives EISDIR.
Result<File> open_regular_file(DosFs& fs, std::string_view path, OpenMode mode);

}  // namespace marl
