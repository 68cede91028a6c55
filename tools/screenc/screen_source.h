// The text form of a screen image, compiled into the 4000-byte image layout (character then
// attribute for each of the 80 x 25 cells, rows top to bottom).
//
// A source holds, in any order after optional comment lines ('#') and blank lines:
//   legend X HH [words]   the attribute HH (two hex digits) for the colour letter X
//   chars                 followed by 25 lines |...| of 80 glyphs each (UTF-8; each glyph is the
//                         Unicode form of one code page 437 character: box drawing, shades, ...)
//   colours               followed by 25 lines |...| of 80 colour letters each
// The bars at both ends of a grid line keep trailing blanks visible and safe from editors.
#pragma once

#include <string>
#include <string_view>

#include "shared/console/screen_buffer.h"
#include "shared/dos/status.h"

namespace marl {

// `name` prefixes error messages ("main_menu.scr:12: ..."), which give the line and, for a grid
// cell, the column of the first fault.
Result<ScreenImage> compile_screen_source(std::string_view text, std::string_view name);

}  // namespace marl
