// DOS wildcard matching: '*' any run of characters, '?' one character, without regard to case.
// "*.*" matches every name, with or without a dot. "*.TIC" matches "a.tic", not "a.tic.bak".
#pragma once

#include <string>
#include <string_view>

namespace marl {

bool wildcard_match(std::string_view pattern, std::string_view name);

// ASCII case-insensitive equality and lower-casing, the way DOS compares names.
bool iequals(std::string_view a, std::string_view b);
char ascii_lower(char c);
char ascii_upper(char c);
// The text with its ASCII letters upper-cased; other bytes are left alone.
std::string ascii_upper(std::string_view text);
// The text without the blanks and tabs around it.
std::string_view trim_blanks(std::string_view text);

}  // namespace marl
