/*
 * Checks the two parts of a stored netmail message, the fixed header and the kludge text, without
 * touching a directory. Header images are compared with offsets and values written out by hand, so
 * a mistake in the MSGHDR constants cannot cancel itself out. The attribute and text cases are
 * tables of inputs with the exact expected result.
 */
#include "shared/records/netmail_writer.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

using namespace std::string_view_literals;

// Reads a word low byte first, the order in which the header stores it.
std::uint16_t u16_at(const std::array<std::uint8_t, 190>& b, std::size_t offset) {
    return static_cast<std::uint16_t>(b[offset] | (b[offset + 1] << 8));
}

TEST(MsgHeader, EveryFieldAtItsOffset) {
    MSGHDR h;
    h.from = "Marlock v2.03";
    h.to = "Sysop";
    h.sub = "/srv/a.zip /srv/HOLD/VQ000000.TIC";
    h.dt = "05 Mar 94 13:45:10";
    // Each word has two bytes found in no other word, so exchanged fields and exchanged bytes both
    // change the image.
    h.tr = 0x0102;
    h.dnode = 0x0304;
    h.onode = 0x0506;
    h.cost = 0x0708;
    h.onet = 0x090A;
    h.dnet = 0x0B0C;
    h.dzone = 0x0D0E;
    h.ozone = 0x0F10;
    h.dpoint = 0x1112;
    h.opoint = 0x1314;
    h.reply = 0x1516;
    h.attrib = 0x1718;
    h.next = 0x191A;
    const auto b = h.encode();

    // Expected image built from the stored-message layout, independently of the encoder.
    std::array<std::uint8_t, 190> expected{};
    // Copies only the characters; the rest of each field stays zero in the expected image, so the
    // encoder must leave its padding zero too.
    auto text = [&](std::size_t offset, std::string_view s) {
        for (std::size_t k = 0; k < s.size(); ++k) expected[offset + k] = static_cast<std::uint8_t>(s[k]);
    };
    text(0, "Marlock v2.03");
    text(36, "Sysop");
    text(72, "/srv/a.zip /srv/HOLD/VQ000000.TIC");
    text(144, "05 Mar 94 13:45:10");
    const std::pair<std::size_t, std::uint16_t> words[] = {
        {164, 0x0102}, {166, 0x0304}, {168, 0x0506}, {170, 0x0708}, {172, 0x090A},
        {174, 0x0B0C}, {176, 0x0D0E}, {178, 0x0F10}, {180, 0x1112}, {182, 0x1314},
        {184, 0x1516}, {186, 0x1718}, {188, 0x191A}};
    for (auto [offset, value] : words) {
        expected[offset] = static_cast<std::uint8_t>(value & 0xFF);
        expected[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    EXPECT_EQ(b, expected);
}

TEST(MsgHeader, TextsStayInsideTheirFieldsWithATerminator) {
    MSGHDR h;
    h.from = std::string(50, 'f');
    h.to = std::string(50, 't');
    h.sub = std::string(100, 's');
    h.dt = std::string(30, 'd');
    const auto b = h.encode();
    const struct { std::size_t offset, width; char c; } fields[] = {
        {0, 36, 'f'}, {36, 36, 't'}, {72, 72, 's'}, {144, 20, 'd'}};
    for (const auto& f : fields) {
        // For a width of 36 this checks characters 0 to 34, and byte 35 must then be the
        // terminator.
        for (std::size_t k = 0; k + 1 < f.width; ++k) EXPECT_EQ(b[f.offset + k], f.c);
        EXPECT_EQ(b[f.offset + f.width - 1], 0) << "field at " << f.offset;
    }
    // This word directly follows the date field, 144 + 20 = 164, so a date running past its field
    // would land here.
    EXPECT_EQ(u16_at(b, 164), 0);
}

TEST(MessageAttributes, CrashWinsOverHold) {
    // Private 0x0001, file attached 0x0010, kill sent 0x0080 and local 0x0100 add up to 0x0191.
    // Crash adds 0x0002 and hold 0x0200; with both set only the crash bit appears.
    const struct { int crash, hold; std::uint16_t attrib; } cases[] = {
        {1, 0, 0x0193}, {1, 1, 0x0193}, {0, 1, 0x0391}, {0, 0, 0x0191}};
    for (const auto& c : cases) {
        AREANODE e;
        e.crash = static_cast<std::uint8_t>(c.crash);
        e.hold = static_cast<std::uint8_t>(c.hold);
        e.direct = 1;  // direct does not touch the attribute word
        EXPECT_EQ(message_attributes(e), c.attrib) << "crash " << c.crash << " hold " << c.hold;
    }
}

TEST(MessageText, KludgesThenOneNul) {
    // Points are named by FMPT (our own address) and TOPT (the destination) besides INTL.
    const struct {
        const char *nodenum, *from;
        std::uint16_t to_point, from_point;
        int direct;
        // The sv literals carry their length, so the closing NUL takes part in the comparison. A
        // literal is split after \x01 where an F follows, because F would be read as one more
        // digit of the hex escape.
        std::string_view text;
    } cases[] = {
        {"2:250/101", "2:250/999", 0, 0, 0, "\x01INTL 2:250/101 2:250/999\r\0"sv},
        {"2:250/101", "2:250/999", 0, 0, 1, "\x01INTL 2:250/101 2:250/999\r\x01" "FLAGS DIR\r\0"sv},
        {"2:250/101.3", "2:250/999", 3, 0, 0,
         "\x01INTL 2:250/101.3 2:250/999\r\x01TOPT 3\r\0"sv},
        {"2:250/101", "2:250/999.12", 0, 12, 0,
         "\x01INTL 2:250/101 2:250/999.12\r\x01" "FMPT 12\r\0"sv},
        {"2:250/101.65535", "2:250/999.7", 65535, 7, 1,
         "\x01INTL 2:250/101.65535 2:250/999.7\r\x01" "FMPT 7\r\x01TOPT 65535\r"
         "\x01" "FLAGS DIR\r\0"sv},
    };
    for (const auto& c : cases) {
        AREANODE e;
        e.nodenum = c.nodenum;
        e.from = c.from;
        e.direct = static_cast<std::uint8_t>(c.direct);
        // The points are passed apart from the address texts, since message_text does not parse
        // them out of nodenum or from. The expected texts also fix the order of the lines: INTL,
        // FMPT, TOPT, FLAGS.
        EXPECT_EQ(message_text(e, c.to_point, c.from_point), c.text) << c.nodenum << " " << c.from;
    }
}

}  // namespace
}  // namespace marl
