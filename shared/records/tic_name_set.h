// A set of outbound TIC names, compared without regard to case, whose memory does not grow with
// the number of names the dispatch draws: "VQnnnnnn.TIC" (the names the writers draw) is one bit
// of a table of the million possible names (125 KiB, taken at the first such name); any other
// name is kept as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace marl {

class TicNameSet {
public:
    void insert(std::string_view name);
    bool contains(std::string_view name) const;
    bool empty() const { return drawn_count_ == 0 && others_.empty(); }

private:
    std::vector<std::uint64_t> drawn_;  // bit n: "VQ" + n in six digits + ".TIC"
    std::size_t drawn_count_ = 0;
    std::unordered_set<std::string> others_;  // upper-cased
};

}  // namespace marl
