/*
 * Checks that addresses compare by value, that malformed texts give nothing, and that a To line
 * yields the address in its last word.
 */
#include "shared/records/ftn_address.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(AddressValue, PointZeroAndDomainNameTheSameNode) {
    EXPECT_TRUE(same_address("2:250/1", "2:250/1.0"));
    EXPECT_TRUE(same_address("2:250/1@fidonet", "2:250/1"));
    EXPECT_TRUE(same_address("2:250/1.5", "2:250/1.5@fidonet"));
    EXPECT_FALSE(same_address("2:250/1", "2:250/1.5"));
    EXPECT_FALSE(same_address("2:250/1", "2:250/10"));
    EXPECT_TRUE(same_address("not an address", "not an address"));
    // Only one side parses, so the texts themselves are compared, and they differ.
    EXPECT_FALSE(same_address("2:250/1x", "2:250/1"));
    // address_value itself refuses "2:250/1@"; the other texts reach parse_address unchanged.
    // Blanks at either end are refused here, since only to_line_address trims them.
    for (const char* bad : {"", "2:250", "2:250/", "2:/1", "2:250/1.", "2:250/1@", "70000:1/1",
                            " 2:250/1", "2:250/1 "}) {
        EXPECT_FALSE(address_value(bad).has_value()) << bad;
    }
}

TEST(ToLineAddress, TheFormsOtherProcessorsWrite) {
    const NetRecord point{3, 712, 1321, 5};
    EXPECT_EQ(to_line_address("Mike Dippel, 3:712/1321.5"), point);
    EXPECT_EQ(to_line_address("3:712/1321.5"), point);
    EXPECT_EQ(to_line_address("Sysop 3:712/1321.5@fidonet"), point);
    EXPECT_EQ(to_line_address("Sysop,3:712/1321.5"), point);
    EXPECT_FALSE(to_line_address("Mike Dippel").has_value());
    EXPECT_FALSE(to_line_address("").has_value());
}

}  // namespace
}  // namespace marl
