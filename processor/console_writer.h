// Direct console output: headings (the small filled square of code page 437, written as UTF-8
// "\u25A0", in bright red, then the text in light grey) and plain lines. Colour only when asked
// for (a terminal, NO_COLOR unset); the texts carry their own line ends.
#pragma once

#include <ostream>
#include <string_view>

namespace marl {

class ConsoleWriter {
public:
    ConsoleWriter(std::ostream& out, bool colour) : out_(out), colour_(colour) {}

    // The bullet in colour 12, then `text` in colour 7, then the colours reset.
    void heading(std::string_view text);
    void text(std::string_view text);
    void clear_screen();

private:
    std::ostream& out_;
    bool colour_;
};

}  // namespace marl
