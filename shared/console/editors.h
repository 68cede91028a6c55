// The single-line field editors. Each edits in place at (x, y) in `dislen` columns, in colours
// tcolor on tbcolor, a text of at most `maxlen` (1-90) characters that scrolls sideways when
// longer than the field; columns past the text show the fill character B1h. Keys are read with
// Console::getch (so a pushed-back character is the first key handled); mouse presses are left
// to the mouse driver for the next getmk. Insert mode is the console's shared `ins` flag.
// Enter returns the edited value, Esc the starting one. The cursor is hidden on return, and the
// field stays on the screen as last drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/console/console.h"

namespace marl {

inline constexpr std::uint8_t kFieldFill = 0xB1;
inline constexpr int kMaxFieldLength = 90;

// Accepts 20h-7Eh and the control characters 06h and 0Bh. A `curstr` longer than `maxlen` is
// cut to `maxlen`; `maxlen` is clamped to 1-90 and `dislen` to 1-`maxlen`.
std::string editstring(Console& con, int tcolor, int tbcolor, int x, int y, int maxlen, int dislen,
                       std::string_view curstr);

// Accepts the digits only. Starts from the decimal form of `num` ("" for 0). The result is the
// text read as a decimal number, 0 for the empty text; a value past the signed 32-bit range
// gives the limit it passed. After Esc the result is `num`.
std::int32_t editnum(Console& con, int tcolor, int tbcolor, int x, int y, int maxlen, int dislen,
                     std::int32_t num);

}  // namespace marl
