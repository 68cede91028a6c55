// Small text forms shared by the TOML readers and writers of the node's files.
#pragma once

#include <string>
#include <string_view>

namespace marl {

// A TOML basic string ("..."): quotes and backslashes escaped, control characters as \u00XX,
// and, unless `utf8` says the text is valid UTF-8, every byte of 80h and above as \u00XX too.
std::string toml_basic_string(std::string_view text, bool utf8);

// The text with every control character (below 20h, and 7Fh) shown as \xNN, so that a message
// quoting a document's keys or values, or a log line quoting what a sender wrote (a TIC's lines,
// its name), stays one line and sends nothing raw to a terminal. Bytes of 80h and above are kept.
std::string shown_on_one_line(std::string_view text);

}  // namespace marl
