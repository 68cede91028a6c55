/*
 * Turns address texts into parsed records: comparison and the reading of a To line both go through
 * address_value, which drops an "@" suffix before parse_address sees the text.
 */
#include "shared/records/ftn_address.h"

#include "shared/dos/wildcard.h"

namespace marl {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<NetRecord> address_value(std::string_view text) {
    if (const std::size_t at = text.find('@'); at != std::string_view::npos) {
        // An '@' with nothing after it spoils the whole text, even when the part before it would
        // parse.
        if (at + 1 == text.size()) return std::nullopt;
        text = text.substr(0, at);
    }
    return parse_address(text);
}

bool same_address(std::string_view a, std::string_view b) {
    const std::optional<NetRecord> va = address_value(a), vb = address_value(b);
    if (va && vb) return *va == *vb;
    return a == b;
}

std::optional<NetRecord> to_line_address(std::string_view value) {
    if (const std::size_t comma = value.rfind(','); comma != std::string_view::npos) {
        value = value.substr(comma + 1);
    }
    value = trim_blanks(value);
    // For "Sysop 2:250/1" this stops at 6, just past the blank.
    std::size_t word = value.size();
    while (word > 0 && !is_blank(value[word - 1])) --word;
    return address_value(value.substr(word));
}

}  // namespace marl
