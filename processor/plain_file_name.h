// Whether a file name taken from a TIC can only name a file inside the directory it is joined to,
// and whether it is one the area's directory keeps for the node's own files.
#pragma once

#include <string_view>

namespace marl {

// False for an empty name, "." and any name holding "..", a path separator ('\' or '/'), a
// drive colon, or a control character (below 32, or 127). Such a name is never opened.
bool is_plain_file_name(std::string_view name);

// True for a name that an area's directory keeps for the node's own files, which a received file
// stored under it would replace or be taken for: the area's listing (FILES.BBS and its backup
// FILES.BAK), the host file base's files (FFIDX.BBS, FLT?????.BBS, FLH?????.BBS, should the area
// lie in the base's directory) and every hidden name (a leading dot), the form of the node's
// temporary files (".NAME.part-PID", ".NAME.tmpXXXXXX"), which a later run sweeps away. Compared
// without regard to case and without trailing dots and blanks, which DOS does not keep.
bool is_reserved_file_name(std::string_view name);

}  // namespace marl
