// Code page 437 shown as Unicode: all 256 codes, 0x01-0x1F and 0x7F as the glyphs the PC's
// character generator drew for them (0x01 ☺, 0x06 ♠, 0x0B ♂ ...), 0x00 and 0xFF as a blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marl {

char32_t cp437_to_unicode(std::uint8_t code);
// The glyph as UTF-8 (one to three bytes).
std::string cp437_to_utf8(std::uint8_t code);
// The reverse: the code whose glyph is `ch`; U+0020 gives 0x20 (not 0x00 or 0xFF). Also maps the
// alternatives people type for a few glyphs (U+00A0 to 0xFF, U+2302 ⌂ to 0x7F). None when absent.
std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t ch);

}  // namespace marl
