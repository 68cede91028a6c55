/*
 * Checks how get_nodes turns link bits, flag bits and the node table into a list. The helpers
 * build addresses, table slots and areas, and most cases compare slot numbers or whole entries.
 * Between them the cases cover an empty map, byte boundaries, stray flags, repeated calls and a
 * full map.
 */
#include "shared/records/link_expansion.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace marl {
namespace {

// With the point left at 0 the short address has no point part, as in 2:250/101 against
// 2:250/101.7.
NetRecord addr(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point = 0) {
    return NetRecord{zone, net, node, point};
}

TICNODE slot(NetRecord to, NetRecord from, const char* password) {
    TICNODE n;
    n.to = to;
    n.from = from;
    n.password.set(password);
    return n;
}

// Sets link bits only; a test that needs flags sets them on the returned area.
TICAREA linked(std::initializer_list<int> ks) {
    TICAREA a;
    for (int k : ks) a.nodes.set(k, true);
    return a;
}

// Reduces a list to its slot numbers, so that order and membership are compared in one step.
std::vector<int> nums(const std::vector<AREANODE>& list) {
    std::vector<int> out;
    for (const auto& e : list) out.push_back(e.num);
    return out;
}

TEST(GetNodes, NoLinksGiveAnEmptyList) {
    TICAREA area;
    area.send.set(3, true);  // flags alone do not link a node
    EXPECT_TRUE(get_nodes(area, NodeTable{}).empty());
}

TEST(GetNodes, EntriesComeInAscendingSlotOrder) {
    struct Case {
        std::initializer_list<int> links;
        std::vector<int> expected;
    };
    // The links are given out of order on purpose, since a bitmap keeps no order of insertion. 127
    // is the last bit of the last byte, reached after fifteen empty bytes are skipped; 120, 15 and
    // 1 leave bytes 2 to 14 empty between them.
    const Case cases[] = {
        {{9, 0, 64}, {0, 9, 64}},
        {{127}, {127}},
        {{7, 8}, {7, 8}},  // the two sides of a byte boundary
        {{120, 15, 1}, {1, 15, 120}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nums(get_nodes(linked(c.links), NodeTable{})), c.expected);
    }
}

TEST(GetNodes, EachEntryCarriesItsOwnSlot) {
    NodeTable table{};
    // The two slots differ in every text and in their flags, so data taken from the wrong slot, or
    // to and from exchanged, breaks the comparison.
    table[1] = slot(addr(2, 250, 101), addr(2, 250, 999), "SECRET");
    table[9] = slot(addr(2, 250, 101, 7), addr(1, 100, 5, 2), "OTHER");
    TICAREA area = linked({1, 9});
    area.send.set(1, true);
    area.receive.set(9, true);
    area.crash.set(9, true);
    area.hold.set(9, true);
    area.direct.set(1, true);

    const auto list = get_nodes(area, table);
    ASSERT_EQ(list.size(), 2u);

    // Members not set here keep their defaults, so the whole-entry comparison also proves that no
    // other flag was raised.
    AREANODE first;
    first.num = 1;
    first.nodenum = "2:250/101";
    first.from = "2:250/999";
    first.password = "SECRET";
    first.send = 1;
    first.direct = 1;
    EXPECT_EQ(list[0], first);

    AREANODE second;
    second.num = 9;
    second.nodenum = "2:250/101.7";
    second.from = "1:100/5.2";
    second.password = "OTHER";
    second.receive = 1;
    second.crash = 1;
    second.hold = 1;
    EXPECT_EQ(list[1], second);
}

TEST(GetNodes, FlagsOfUnlinkedNodesAreIgnored) {
    TICAREA area = linked({4});
    for (int k = 0; k < NodeMap::kNodes; ++k) {
        // Slot 4 shares its byte with slots 0 to 3 and 5 to 7, whose flags are all set, so a test
        // of a neighbouring bit would show up as a 1.
        if (k == 4) continue;
        area.crash.set(k, true);
        area.hold.set(k, true);
        area.send.set(k, true);
        area.receive.set(k, true);
        area.direct.set(k, true);
    }
    const auto list = get_nodes(area, NodeTable{});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].num, 4);
    EXPECT_EQ(list[0].crash + list[0].hold + list[0].send + list[0].receive + list[0].direct, 0);
}

TEST(GetNodes, ASecondAreaKeepsNothingOfTheFirst) {
    NodeTable table{};
    table[3] = slot(addr(2, 250, 3), addr(2, 250, 999), "PW");
    TICAREA a = linked({3, 5});
    a.crash.set(3, true);
    a.send.set(5, true);
    // Slot 3 is linked in both areas but has its crash flag only in the first, so a value left
    // over from the first call would be seen in the second.
    TICAREA b = linked({3});

    const auto first = get_nodes(a, table);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].crash, 1);

    const auto second = get_nodes(b, table);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].num, 3);
    EXPECT_EQ(second[0].crash, 0);
    EXPECT_EQ(second[0].send, 0);
}

// The DOS program's list held 48 entries; every link of an area is listed here.
TEST(GetNodes, SixtyLinksAreAllListed) {
    NodeTable table{};
    TICAREA area;
    for (int k = 0; k < 60; ++k) {
        const int slot_index = k * 2;  // spread over slots 0..118
        table[static_cast<std::size_t>(slot_index)] =
            slot(addr(2, 250, static_cast<std::uint16_t>(100 + k)), addr(2, 250, 999), "");
        area.nodes.set(slot_index, true);
        area.send.set(slot_index, true);
    }
    const auto list = get_nodes(area, table);
    ASSERT_EQ(list.size(), 60u);
    // The last link is k = 59: slot 59 * 2 = 118, with node number 100 + 59 = 159.
    EXPECT_EQ(list[59].num, 118);
    EXPECT_EQ(list[59].nodenum, "2:250/159");
    EXPECT_EQ(list[59].send, 1);
}

TEST(GetNodes, AllSlotsLinked) {
    TICAREA area;
    // Fills the map's bytes directly, so no byte is zero and the skip over empty bytes is never
    // taken.
    area.nodes.bytes.fill(0xFF);
    const auto list = get_nodes(area, NodeTable{});
    ASSERT_EQ(list.size(), 128u);
    EXPECT_EQ(list.front().num, 0);
    EXPECT_EQ(list.back().num, 127);
    // An empty table slot still gives an entry, with an all-zero address: the link bit alone
    // decides.
    EXPECT_EQ(list.back().nodenum, "0:0/0");
}

}  // namespace
}  // namespace marl
