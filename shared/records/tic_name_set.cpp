/*
 * Keeps a set of file names in two stores, chosen by drawn_index. Names of the form VQ, six
 * digits, .TIC become one bit each in a bitmap; other names are kept as upper-case text. Insert
 * and lookup must classify a name alike, or a stored one would not be found.
 */
#include "shared/records/tic_name_set.h"

#include <optional>

#include "shared/dos/wildcard.h"

namespace marl {

namespace {

constexpr std::size_t kDrawnNames = 1000000;

// The six digits of a drawn name as a number, or nothing for any other name.
std::optional<std::size_t> drawn_index(std::string_view name) {
    if (name.size() != 12 || !iequals(name.substr(0, 2), "VQ") || !iequals(name.substr(8), ".TIC"))
        return std::nullopt;
    std::size_t n = 0;
    for (const char c : name.substr(2, 6)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

}  // namespace

void TicNameSet::insert(std::string_view name) {
    if (const std::optional<std::size_t> n = drawn_index(name)) {
        // The bitmap is allocated at the first such name, 15625 words; number 130 is bit 2 of word
        // 2.
        if (drawn_.empty()) drawn_.assign((kDrawnNames + 63) / 64, 0);
        std::uint64_t& word = drawn_[*n / 64];
        const std::uint64_t bit = std::uint64_t{1} << (*n % 64);
        // A repeated name leaves the count unchanged.
        if ((word & bit) == 0) ++drawn_count_;
        word |= bit;
        return;
    }
    others_.insert(ascii_upper(name));
}

bool TicNameSet::contains(std::string_view name) const {
    if (const std::optional<std::size_t> n = drawn_index(name)) {
        return !drawn_.empty() && (drawn_[*n / 64] >> (*n % 64) & 1) != 0;
    }
    return !others_.empty() && others_.count(ascii_upper(name)) != 0;
}

}  // namespace marl
