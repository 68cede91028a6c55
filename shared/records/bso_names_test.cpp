/*
 * Pins the names as exact text, since another program finds the files by them. The first two tests
 * go from a link's flags or an address to names; the last gives names in mixed case and near
 * misses to the recognisers.
 */
#include "shared/records/bso_names.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(FlowFlavour, CrashThenHoldThenDirectElseNormal) {
    // Rows with several flags set show the order of precedence: hold and direct together give 'h',
    // and crash beats both.
    const struct { int crash, hold, direct; char flavour; } cases[] = {
        {0, 0, 0, 'f'}, {1, 0, 0, 'c'}, {0, 1, 0, 'h'}, {0, 0, 1, 'd'},
        {1, 1, 1, 'c'}, {0, 1, 1, 'h'}, {1, 0, 1, 'c'},
    };
    for (const auto& c : cases) {
        AREANODE e;
        e.crash = static_cast<std::uint8_t>(c.crash);
        e.hold = static_cast<std::uint8_t>(c.hold);
        e.direct = static_cast<std::uint8_t>(c.direct);
        EXPECT_EQ(flow_flavour(e), c.flavour) << c.crash << c.hold << c.direct;
    }
}

TEST(FlowFile, ZonesPointsAndFlavoursNameTheFiles) {
    // The root is "/o/outb" with zone 2 throughout. The last field lists the directories to be
    // checked: none in the root, one for another zone or a point, and two for a point in another
    // zone, the zone's first.
    const struct {
        NetRecord to;
        char flavour;
        FlowFile expected;
    } cases[] = {
        // The root's own zone, and an address without zone, stay in the root.
        {{2, 250, 101, 0}, 'f', {"/o/outb", "00fa0065.flo", "00fa0065.bsy", {}}},
        {{0, 250, 101, 0}, 'h', {"/o/outb", "00fa0065.hlo", "00fa0065.bsy", {}}},
        // Other zones: three hex digits at least, lower case.
        {{1, 100, 7, 0}, 'c', {"/o/outb.001", "00640007.clo", "00640007.bsy", {"/o/outb.001"}}},
        {{26, 1, 2, 0}, 'd', {"/o/outb.01a", "00010002.dlo", "00010002.bsy", {"/o/outb.01a"}}},
        {{4095, 0, 0, 0}, 'f', {"/o/outb.fff", "00000000.flo", "00000000.bsy", {"/o/outb.fff"}}},
        {{32767, 65535, 65535, 0}, 'f', {"/o/outb.7fff", "ffffffff.flo", "ffffffff.bsy", {"/o/outb.7fff"}}},
        // A point: its boss's .pnt directory, the point in eight hex digits. The directories
        // the dispatch makes itself (not the root) are listed to be checked.
        {{2, 250, 101, 3}, 'h', {"/o/outb/00fa0065.pnt", "00000003.hlo", "00000003.bsy",
                          {"/o/outb/00fa0065.pnt"}}},
        {{3, 10, 20, 0xABC}, 'f', {"/o/outb.003/000a0014.pnt", "00000abc.flo", "00000abc.bsy",
                             {"/o/outb.003", "/o/outb.003/000a0014.pnt"}}},
    };
    for (const auto& c : cases) {
        const FlowFile got = flow_file("/o/outb", 2, c.to, c.flavour);
        // FlowFile compares member by member, so a wrong own_dirs fails the row as well as a wrong
        // name.
        EXPECT_EQ(got, c.expected) << full_address(c.to);
    }
    EXPECT_EQ(flow_file("/o/outb", 2, {2, 250, 101, 3}, 'h').flow_path(),
              "/o/outb/00fa0065.pnt/00000003.hlo");
}

TEST(BsoNames, FlowZoneAndPointNamesAreRecognisedInAnyCase) {
    for (const char* name : {"00fa0065.flo", "00FA0065.HLO", "0000abcd.Clo", "12345678.dlo",
                             "00000003.ilo"})
        EXPECT_TRUE(is_flow_file_name(name)) << name;
    // Each name breaks one rule: the extension, the count of eight digits, a digit that is not
    // hex, or the dot.
    for (const char* name : {"00fa0065.out", "00fa0065.bsy", "0fa0065.flo", "00fa006g.flo",
                             "00fa0065.flo~", "x00fa0065.flo", "00fa0065flo"})
        EXPECT_FALSE(is_flow_file_name(name)) << name;

    for (const char* name : {"outb", "OUTB", "outb.001", "Outb.01A", "outb.7fff"})
        EXPECT_TRUE(is_zone_directory_name(name, "outb")) << name;
    // After the root's name only a dot and at least one hex digit may follow, and nothing after
    // the digits.
    for (const char* name : {"outb.", "outb.xyz", "outbound", "out", "outb.001.bak"})
        EXPECT_FALSE(is_zone_directory_name(name, "outb")) << name;

    EXPECT_TRUE(is_point_directory_name("00fa0065.pnt"));
    EXPECT_TRUE(is_point_directory_name("00FA0065.PNT"));
    EXPECT_FALSE(is_point_directory_name("00fa0065.flo"));
    // Two digits short: leading zeros are part of the name.
    EXPECT_FALSE(is_point_directory_name("fa0065.pnt"));
}

}  // namespace
}  // namespace marl
