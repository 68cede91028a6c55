/*
 * Writes headings and text straight to the stream, adding colour sequences only when colour_ is
 * set, and flushes after each call so that nothing waits in the buffer.
 */
#include "processor/console_writer.h"

namespace marl {
namespace {
constexpr std::string_view kBullet = "\xE2\x96\xA0";  // code page 437 character 254
constexpr std::string_view kColour12 = "\x1b[91m";
constexpr std::string_view kColour7 = "\x1b[37m";
constexpr std::string_view kReset = "\x1b[0m";
}  // namespace

void ConsoleWriter::heading(std::string_view text) {
    if (colour_) out_ << kColour12;
    out_ << kBullet;
    if (colour_) out_ << kColour7;
    out_ << text;
    if (colour_) out_ << kReset;
    out_.flush();
}

void ConsoleWriter::text(std::string_view text) {
    out_ << text;
    out_.flush();
}

void ConsoleWriter::clear_screen() {
    // Erasing leaves the cursor where it was, hence the second sequence.
    out_ << "\x1b[2J\x1b[H";
    out_.flush();
}

}  // namespace marl
