#include "shared/records/ftn_address.h"

#include <charconv>

namespace marl {
namespace {

// A decimal number of 0 to 65535 at the start of `text`, taken off it.
std::optional<std::uint16_t> take_number(std::string_view& text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() || value > 65535) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return static_cast<std::uint16_t>(value);
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<NetRecord> address_value(std::string_view text) {
    if (const std::size_t at = text.find('@'); at != std::string_view::npos) {
        if (at + 1 == text.size()) return std::nullopt;
        text = text.substr(0, at);
    }
    return parse_net_address(text);
}

std::optional<NetRecord> parse_net_address(std::string_view text) {
    NetRecord a;
    const auto zone = take_number(text);
    if (!zone || !take(text, ':')) return std::nullopt;
    const auto net = take_number(text);
    if (!net || !take(text, '/')) return std::nullopt;
    const auto node = take_number(text);
    if (!node) return std::nullopt;
    a.Zone = *zone;
    a.Net = *net;
    a.Node = *node;
    if (take(text, '.')) {
        const auto point = take_number(text);
        if (!point) return std::nullopt;
        a.Point = *point;
    }
    if (!text.empty()) return std::nullopt;
    return a;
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
    value = trimmed(value);
    std::size_t word = value.size();
    while (word > 0 && !is_blank(value[word - 1])) --word;
    return address_value(value.substr(word));
}

}  // namespace marl
