/*
 * Pins down the byte layout of the configuration records and the text forms of addresses. Layout
 * tests compare encoded bytes with literal positions, while round-trip tests decode a patterned
 * image and expect the identical bytes back. The address tests are tables of accepted and refused
 * texts. Short input is covered last, since the padding decoders must read missing bytes as zero.
 */
#include "shared/records/config_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace marl {
namespace {

// A record image whose every byte differs from its neighbours, so that a field read from or
// written to the wrong offset, or a byte after a text's NUL that is lost, shows up.
std::vector<std::uint8_t> patterned(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // The bytes run 3, 10, 17 and so on modulo 256. As 7 is odd, no value repeats within 256
    // bytes, more than the largest record's 201. The first zero would come at index 219, so these
    // images contain no NUL, and a text with one needs its own case.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

TEST(NetRecord, DecodesFourLittleEndianWords) {
    // Low byte first: 0xFA, 0 is 250. The last word, 0xFF 0xFF, must come out as 65535.
    const std::vector<std::uint8_t> bytes = {2, 0, 0xFA, 0, 101, 0, 0xFF, 0xFF};
    const auto a = NetRecord::decode(bytes);
    EXPECT_EQ(a, (NetRecord{2, 250, 101, 65535}));
    std::vector<std::uint8_t> out(8);
    a.encode(out);
    EXPECT_EQ(out, bytes);
}

TEST(NetRecord, AddressTexts) {
    struct Case {
        NetRecord address;
        const char* short_form;
        const char* full_form;
    };
    // The two forms differ only in the rows whose point is 0.
    const Case cases[] = {
        {{2, 250, 101, 0}, "2:250/101", "2:250/101.0"},
        {{2, 250, 101, 5}, "2:250/101.5", "2:250/101.5"},
        {{0, 0, 0, 0}, "0:0/0", "0:0/0.0"},
        // Parts above 32767 are unsigned numbers, never negative.
        {{65535, 32768, 65535, 65535}, "65535:32768/65535.65535", "65535:32768/65535.65535"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(short_address(c.address), c.short_form);
        EXPECT_EQ(full_address(c.address), c.full_form);
    }
}

TEST(ParseAddress, AcceptsThreeAndFourPartForms) {
    struct Case {
        const char* text;
        NetRecord want;
    };
    const Case cases[] = {
        {"2:250/1", {2, 250, 1, 0}},
        {"2:250/999.1", {2, 250, 999, 1}},
        {"2:250/101.0", {2, 250, 101, 0}},
        {"0:0/0.0", {0, 0, 0, 0}},
        {"65535:65535/65535.65535", {65535, 65535, 65535, 65535}},
    };
    for (const auto& c : cases) {
        const auto got = parse_address(c.text);
        // An assertion rather than an expectation, because the next line dereferences the result.
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(ParseAddress, RefusesEverythingElse) {
    // The editor's lenient reading (250/101 as zone 250) would store a wrong address silently.
    for (const char* text : {"", "250/101", "2:250", "2:250/", "2:250/1.", "2:250/1@fidonet",
                             " 2:250/1", "2:250/1 ", "-2:250/1", "2:+250/1", "2:250/65536",
                             "2:250/1.2.3", "2:250/99999999999999999999", "a:b/c"}) {
        EXPECT_FALSE(parse_address(text).has_value()) << "'" << text << "'";
    }
}

TEST(NodeMap, NodeKIsBitKMod8OfByteKDiv8) {
    struct Case {
        int node;
        std::size_t byte;
        std::uint8_t value;
    };
    // Nodes 7 and 8 straddle a byte boundary, and 0 and 127 are the ends of the map. Node 9, for
    // example, is byte 9 / 8 = 1, bit 9 % 8 = 1, value 0x02.
    const Case cases[] = {{0, 0, 0x01}, {7, 0, 0x80}, {8, 1, 0x01}, {9, 1, 0x02}, {127, 15, 0x80}};
    for (const auto& c : cases) {
        TICAREA area;
        area.nodes.set(c.node, true);
        std::vector<std::uint8_t> bytes(TICAREA::kSize);
        area.encode(bytes);
        // Looks at all 16 bytes, so a stray bit set elsewhere in the map fails as well.
        for (std::size_t i = 0; i < NodeMap::kSize; ++i) {
            EXPECT_EQ(bytes[TICAREA::kNodes + i], i == c.byte ? c.value : 0)
                << "node " << c.node << " byte " << i;
        }
        EXPECT_TRUE(TICAREA::decode(bytes).nodes.test(c.node));
        // Clearing the one bit must bring back an entirely empty map.
        area.nodes.set(c.node, false);
        EXPECT_EQ(area.nodes, NodeMap{});
    }
}

TEST(TICAREA, FieldsLieAtTheirOffsets) {
    TICAREA area;
    area.num = 0x0102;
    area.fpr = 0xFFFE;
    area.name.set("TESTAREA");
    area.move.set("C:\\FILES\\TEST\\");
    area.ivr.set("NONE");
    // Each map gets a different node, so two maps swapped in the encoder would show up as wrong
    // bit values.
    area.crash.set(0, true);
    area.hold.set(1, true);
    area.receive.set(2, true);
    area.send.set(3, true);
    area.direct.set(127, true);
    // The 0xEE fill exposes bytes that encode leaves unwritten. The positions below are literal
    // numbers, not the record's constants, so that a changed constant cannot move the expectation
    // along with it.
    std::vector<std::uint8_t> b(TICAREA::kSize, 0xEE);
    area.encode(b);
    EXPECT_EQ(b[0], 0x02);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(b[2], 0xFE);
    EXPECT_EQ(b[3], 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "TESTAREA");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[13])), "C:\\FILES\\TEST\\");
    EXPECT_EQ(b[13 + 60], 0);  // the whole text field is written, not only the text
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[74])), "NONE");
    EXPECT_EQ(b[121], 0x01);
    EXPECT_EQ(b[137], 0x02);
    EXPECT_EQ(b[153], 0x04);
    EXPECT_EQ(b[169], 0x08);
    // Node 127 is the top bit of the map's last byte, 185 + 15 = 200, which is also the last byte
    // of the record.
    EXPECT_EQ(b[200], 0x80);
}

// Works for a type with kSize, decode and encode. The output starts as zeros and the pattern has
// none, so a byte that encode skips is noticed.
template <class Record>
void expect_round_trip_is_byte_exact() {
    const auto bytes = patterned(Record::kSize);
    std::vector<std::uint8_t> out(Record::kSize);
    Record::decode(bytes).encode(out);
    EXPECT_EQ(out, bytes);
}

TEST(ConfigRecords, RoundTripsKeepEveryByteIncludingThoseAfterATextsNul) {
    expect_round_trip_is_byte_exact<NetRecord>();
    expect_round_trip_is_byte_exact<TICNODE>();
    expect_round_trip_is_byte_exact<TICAREA>();
    expect_round_trip_is_byte_exact<TICDIR>();

    // A text with a NUL in the middle of its field: the bytes after it survive.
    std::vector<std::uint8_t> node(TICNODE::kSize, 0);
    // The text ends at the first NUL, yet "OLD" behind it has to survive the round trip.
    const char pw[9] = {'S', 'E', 'C', 'R', 0, 'O', 'L', 'D', 0};
    std::copy(pw, pw + 9, node.begin() + TICNODE::kPassword);
    const auto decoded = TICNODE::decode(node);
    EXPECT_EQ(decoded.password.str(), "SECR");
    std::vector<std::uint8_t> out(TICNODE::kSize);
    decoded.encode(out);
    EXPECT_EQ(out, node);
}

TEST(ConfigRecords, DecodingAShortSpanReadsTheMissingBytesAsZero) {
    // Six bytes cover zone, net and node of the first address; its point and everything after it
    // are missing.
    std::vector<std::uint8_t> bytes = {2, 0, 250, 0, 101, 0};  // a torn TICNODE
    const auto node = TICNODE::decode(bytes);
    EXPECT_EQ(node.to, (NetRecord{2, 250, 101, 0}));
    EXPECT_EQ(node.from, NetRecord{});
    EXPECT_EQ(node.password.str(), "");
    EXPECT_EQ(TICDIR::decode({}), TICDIR{});
}

}  // namespace
}  // namespace marl
