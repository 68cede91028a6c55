/*
 * Exercises the decoder at two levels. The first tests call decode_input() directly with at_end
 * set by hand, and compare the kind, the bytes consumed and the event. The fixture tests drive
 * feed() and next() with invented times, so the Esc delay is tested without sleeping and the
 * outcome does not depend on the machine's speed.
 */
#include "shared/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace marl {
namespace {

// The span only borrows the string. A temporary such as c.bytes + "x" works because it lives until
// the end of the full expression that decodes it.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct KeyCase {
    std::string bytes;
    Key key;
};

// Scan codes are written as numbers, not as the scan:: names, so a wrong constant makes a case
// fail. The last two rows are é and a shade glyph in UTF-8, with their code page 437 codes.
const KeyCase kKeyCases[] = {
    {"\x1bOP", Key::ext(0x3B)},    {"\x1bOQ", Key::ext(0x3C)},    {"\x1bOR", Key::ext(0x3D)},
    {"\x1bOS", Key::ext(0x3E)},    {"\x1b[11~", Key::ext(0x3B)},  {"\x1b[12~", Key::ext(0x3C)},
    {"\x1b[13~", Key::ext(0x3D)},  {"\x1b[14~", Key::ext(0x3E)},  {"\x1b[15~", Key::ext(0x3F)},
    {"\x1b[17~", Key::ext(0x40)},  {"\x1b[18~", Key::ext(0x41)},  {"\x1b[[A", Key::ext(0x3B)},
    {"\x1b[A", Key::ext(0x48)},    {"\x1b[B", Key::ext(0x50)},    {"\x1b[C", Key::ext(0x4D)},
    {"\x1b[D", Key::ext(0x4B)},    {"\x1bOC", Key::ext(0x4D)},    {"\x1bOD", Key::ext(0x4B)},
    {"\x1b[H", Key::ext(0x47)},    {"\x1bOH", Key::ext(0x47)},    {"\x1b[1~", Key::ext(0x47)},
    {"\x1b[F", Key::ext(0x4F)},    {"\x1bOF", Key::ext(0x4F)},    {"\x1b[4~", Key::ext(0x4F)},
    {"\x1b[5~", Key::ext(0x49)},   {"\x1b[6~", Key::ext(0x51)},   {"\x1b[2~", Key::ext(0x52)},
    {"\x1b[3~", Key::ext(0x53)},   {"\r", Key::ch(13)},           {"\n", Key::ch(13)},
    {"\x7f", Key::ch(8)},          {"\x08", Key::ch(8)},          {"\t", Key::ch(9)},
    {"a", Key::ch('a')},           {"\x06", Key::ch(0x06)},       {"\x0b", Key::ch(0x0B)},
    {"\xc3\xa9", Key::ch(0x82)},   {"\xe2\x96\x91", Key::ch(0xB0)},
};

TEST(KeyDecoder, EachSequenceGivesItsKeyAndEveryPrefixWaitsForMore) {
    for (const KeyCase& c : kKeyCases) {
        const DecodeResult r = decode_input(bytes_of(c.bytes), false);
        ASSERT_EQ(r.kind, DecodeKind::Event) << testing::PrintToString(c.bytes);
        EXPECT_EQ(r.consumed, c.bytes.size()) << testing::PrintToString(c.bytes);
        EXPECT_EQ(std::get<Key>(*r.event), c.key) << testing::PrintToString(c.bytes);
        // Followed by more input, only the sequence itself is used.
        EXPECT_EQ(decode_input(bytes_of(c.bytes + "x"), false).consumed, c.bytes.size());
        // For "\e[15~" this tries the prefixes of 1 to 4 bytes. One-byte keys have no shorter
        // prefix, so the loop does not run for them.
        for (std::size_t n = 1; n < c.bytes.size(); ++n) {
            const std::string prefix = c.bytes.substr(0, n);
            EXPECT_EQ(decode_input(bytes_of(prefix), false).kind, DecodeKind::NeedMore)
                << testing::PrintToString(prefix);
        }
    }
}

TEST(KeyDecoder, AfterTheDelayAnUnfinishedSequenceIsTheEscKey) {
    for (const std::string s : {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[<0;5"}) {
        const DecodeResult r = decode_input(bytes_of(s), true);
        ASSERT_EQ(r.kind, DecodeKind::Event) << testing::PrintToString(s);
        // Only the Esc is used; the rest, such as "[1", stays for later calls to decode as
        // ordinary keys.
        EXPECT_EQ(r.consumed, 1u);
        EXPECT_EQ(std::get<Key>(*r.event), Key::ch(27));
    }
    // Esc Esc: the first is a key of its own.
    const DecodeResult r = decode_input(bytes_of("\x1b\x1b[A"), false);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(std::get<Key>(*r.event), Key::ch(27));
}

// The count matters as much as the kind: one too few would leak bytes as typed keys, one too many
// would eat the next key. The old-style mouse case has seven bytes and consumes six, so its 'c'
// remains; "\xc3(" consumes one, so '(' remains.
TEST(KeyDecoder, SequencesWithoutMeaningAreSkippedWhole) {
    struct Case {
        std::string bytes;
        DecodeKind kind;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"\x1b[1;5A", DecodeKind::Ignored, 6},   // Ctrl+Up
        {"\x1b[23~", DecodeKind::Ignored, 5},    // F11
        {"\x1bOx", DecodeKind::Ignored, 3},
        {"\x1bx", DecodeKind::Ignored, 2},       // Alt+x
        {"\x1b[M abc", DecodeKind::Ignored, 6},  // old-style mouse report with its three bytes
        {"\xe2\x82\xac", DecodeKind::Ignored, 3},  // € has no code page 437 glyph
        {std::string(1, '\0'), DecodeKind::Ignored, 1},
        {"\x80", DecodeKind::Invalid, 1},
        {"\xc3(", DecodeKind::Invalid, 1},
        {"\x1b[1\x01", DecodeKind::Invalid, 3},
    };
    for (const Case& c : cases) {
        const DecodeResult r = decode_input(bytes_of(c.bytes), false);
        EXPECT_EQ(r.kind, c.kind) << testing::PrintToString(c.bytes);
        EXPECT_EQ(r.consumed, c.consumed) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(r.event.has_value());
    }
}

// A refused report must still be consumed whole, or its digits would arrive as typed keys. Columns
// 80 and 81 and rows 25 and 26 lie on either side of the limits, and the long number is refused at
// its seventh digit, before it can overflow.
TEST(KeyDecoder, SgrMousePressesOfLeftAndRightOnly) {
    struct Case {
        std::string bytes;
        std::optional<MousePress> press;
    };
    const Case cases[] = {
        {"\x1b[<0;1;1M", MousePress{MouseButton::Left, 1, 1}},
        {"\x1b[<2;80;25M", MousePress{MouseButton::Right, 80, 25}},
        {"\x1b[<16;12;7M", MousePress{MouseButton::Left, 12, 7}},  // with Ctrl
        {"\x1b[<0;12;7m", std::nullopt},                           // release
        {"\x1b[<1;12;7M", std::nullopt},                           // middle button
        {"\x1b[<32;12;7M", std::nullopt},                          // drag
        {"\x1b[<64;12;7M", std::nullopt},                          // wheel
        {"\x1b[<0;81;7M", std::nullopt},                           // right of the screen
        {"\x1b[<0;12;26M", std::nullopt},                          // below it
        {"\x1b[<0;0;7M", std::nullopt},
        {"\x1b[<0;12M", std::nullopt},
        {"\x1b[<0;1;2;3M", std::nullopt},
        {"\x1b[<0;99999999999;1M", std::nullopt},
    };
    for (const Case& c : cases) {
        const DecodeResult r = decode_input(bytes_of(c.bytes), false);
        EXPECT_EQ(r.consumed, c.bytes.size()) << testing::PrintToString(c.bytes);
        if (c.press) {
            ASSERT_EQ(r.kind, DecodeKind::Event) << testing::PrintToString(c.bytes);
            EXPECT_EQ(std::get<MousePress>(*r.event), *c.press);
        } else {
            EXPECT_EQ(r.kind, DecodeKind::Ignored) << testing::PrintToString(c.bytes);
        }
    }
}

// t0 is an arbitrary origin, and feed() and next() take offsets from it, so each test lays out its
// own timeline.
class InputDecoderTest : public ::testing::Test {
protected:
    using ms = std::chrono::milliseconds;
    InputDecoder decoder{ms{50}};
    InputDecoder::TimePoint t0{};

    void feed(const std::string& s, ms at) { decoder.feed(bytes_of(s), t0 + at); }
    std::optional<InputEvent> next(ms at) { return decoder.next(t0 + at); }
};

// At 20 ms, 50 - 20 = 30 ms remain. The limit is inclusive: 49 ms still waits, 50 ms releases the
// key.
TEST_F(InputDecoderTest, LoneEscWaitsForTheDelay) {
    feed("\x1b", ms{0});
    EXPECT_EQ(next(ms{0}), std::nullopt);
    EXPECT_EQ(decoder.wait_limit(t0 + ms{20}), ms{30});
    EXPECT_EQ(next(ms{49}), std::nullopt);
    EXPECT_EQ(next(ms{50}), InputEvent{Key::ch(27)});
    EXPECT_FALSE(decoder.holding());
    EXPECT_EQ(decoder.wait_limit(t0 + ms{60}), std::nullopt);
}

TEST_F(InputDecoderTest, SequenceSplitAcrossReadsIsOneKey) {
    feed("\x1b", ms{0});
    EXPECT_EQ(next(ms{10}), std::nullopt);
    feed("[1", ms{30});
    // 70 ms after the Esc, but only 40 ms after the bytes fed at 30, so the prefix is still held.
    EXPECT_EQ(next(ms{70}), std::nullopt);  // the delay counts from the last byte
    feed("5~a", ms{75});
    EXPECT_EQ(next(ms{75}), InputEvent{Key::ext(0x3F)});
    EXPECT_EQ(next(ms{75}), InputEvent{Key::ch('a')});
    EXPECT_EQ(next(ms{75}), std::nullopt);
}

// The first 32 bytes, "\e[" and thirty '1's, fill the window and are dropped together. The other
// ten '1's and the '~' come out as ordinary keys, 0x80 is dropped, then the right press and 'b'
// follow. The checks do not fix how many keys the garbage yields.
TEST_F(InputDecoderTest, GarbageIsDroppedAndWhatFollowsStillDecodes) {
    feed("\x1b[" + std::string(40, '1') + "~" + "\x80" + "\x1b[<2;3;4M" + "b", ms{0});
    std::vector<InputEvent> events;
    while (auto e = next(ms{100})) events.push_back(*e);
    // back() on an empty vector is undefined, so the test stops here if nothing was decoded.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), InputEvent{Key::ch('b')});
    EXPECT_NE(std::find(events.begin(), events.end(), InputEvent{MousePress{MouseButton::Right, 3, 4}}),
              events.end());
    EXPECT_FALSE(decoder.holding());
}

}  // namespace
}  // namespace marl
