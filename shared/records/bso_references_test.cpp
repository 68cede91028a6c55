#include "shared/records/bso_references.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(TicNamedByFlowLine, UnsentLinesNameTheirTic) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"^/n/HOLD/VQ000001.TIC", "VQ000001.TIC"},
        {"^/n/HOLD/vq000001.tic\r", "VQ000001.TIC"},
        {"#/n/HOLD/VQ000001.TIC", "VQ000001.TIC"},
        {"/n/HOLD/VQ000001.TIC", "VQ000001.TIC"},
        {"^C:\\NODE\\HOLD\\VQ000001.TIC", "VQ000001.TIC"},
        {"~^/n/HOLD/VQ000001.TIC", ""},  // sent
        {"^/n/HOLD/VQ0001.TIC", ""},     // not a name of ours
        {"^/f/NEWS.ZIP", ""},
        {"", ""},
    };
    for (const auto& [line, name] : cases) EXPECT_EQ(tic_named_by_flow_line(line), name) << line;
}

}  // namespace
}  // namespace marl
