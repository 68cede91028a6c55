/*
 * Strict readers for text values of the document: parse_address works from left to right through
 * two helpers that cut what they match off the front of the view, and text_problem returns a
 * message, or nothing when the text is acceptable.
 */
#include "tools/marlcfg/document_fields.h"

#include <cstdint>

namespace marl::cfg {
namespace {

// Reads one decimal part of at most 65535 from the front of `text`.
std::optional<std::uint16_t> take_part(std::string_view& text) {
    std::uint32_t value = 0;
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[n] - '0');
        // Checked after every digit, so a long run of digits is refused before the 32-bit value
        // can overflow.
        if (value > 65535) return std::nullopt;
        ++n;
    }
    if (n == 0) return std::nullopt;
    text.remove_prefix(n);
    return static_cast<std::uint16_t>(value);
}

bool take_char(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<NetRecord> parse_address(std::string_view text) {
    NetRecord address;
    const auto zone = take_part(text);
    if (!zone || !take_char(text, ':')) return std::nullopt;
    const auto net = take_part(text);
    if (!net || !take_char(text, '/')) return std::nullopt;
    const auto node = take_part(text);
    if (!node) return std::nullopt;
    address.Zone = *zone;
    address.Net = *net;
    address.Node = *node;
    // Once a dot is there a number must follow, so "2:250/1." is refused.
    if (take_char(text, '.')) {
        const auto point = take_part(text);
        if (!point) return std::nullopt;
        address.Point = *point;
    }
    // Anything left over makes the address bad, such as "@fidonet" after "2:250/999".
    if (!text.empty()) return std::nullopt;
    return address;
}

std::optional<std::string> text_problem(std::string_view text) {
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up are not negative and taken for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return "contains a control character";
    }
    return std::nullopt;
}

}  // namespace marl::cfg
