/*
 * Escapes text for two uses: as a quoted TOML string, and as a one-line form for messages, which
 * is not meant to be read back because it leaves backslashes as they are.
 */
#include "shared/records/toml_text.h"

namespace marl {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

std::string toml_basic_string(std::string_view text, bool utf8) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8)) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string shown_on_one_line(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 80h up pass unchanged; a line feed becomes \x0A.
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0x0F];
    }
    return shown;
}

}  // namespace marl
