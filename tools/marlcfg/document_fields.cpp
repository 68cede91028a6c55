/*
 * Scans a text byte by byte and stops at the first control character.
 */
#include "tools/marlcfg/document_fields.h"

namespace marl::cfg {

std::optional<std::string> text_problem(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative, hence below 0x20, and
        // accented letters would be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return "contains a control character";
    }
    return std::nullopt;
}

}  // namespace marl::cfg
