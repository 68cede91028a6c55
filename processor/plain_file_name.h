// Whether a file name taken from a TIC can only name a file inside the directory it is joined to.
#pragma once

#include <string_view>

namespace marl {

// False for an empty name, "." and any name holding "..", a path separator ('\' or '/'), a
// drive colon, or a control character (below 32, or 127). Such a name is never opened.
bool is_plain_file_name(std::string_view name);

}  // namespace marl
