/*
 * Checks the code page table in both directions: first a sample of fixed glyphs, then a sweep over
 * all 256 codes, then the UTF-8 encoder. The sweep shows that the two conversions undo each other
 * except at 0x00, which looks like a space and so comes back as 0x20.
 */
#include "shared/console/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace marl {
namespace {

TEST(Cp437, KnownGlyphs) {
    struct Case {
        std::uint8_t code;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '},    {0x01, U'☺'}, {0x06, U'♠'}, {0x0B, U'♂'}, {0x1F, U'▼'}, {0x20, U' '},
        {0x41, U'A'},    {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'},
        {0xB1, U'▒'},    {0xB2, U'▓'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xC4, U'─'}, {0xC9, U'╔'},
        {0xCD, U'═'},    {0xDB, U'█'}, {0xDF, U'▀'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437_to_unicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, EveryCodeHasADistinctPrintableGlyphThatMapsBack) {
    std::set<char32_t> seen;
    // The counter is an int because a byte would wrap from 255 to 0 and never end the loop.
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(code));
        EXPECT_GE(glyph, U' ') << code;           // no control character reaches the terminal
        EXPECT_NE(glyph, char32_t{0x7F}) << code;
        if (code == 0) continue;                  // 0x00 shares the space with 0x20
        EXPECT_TRUE(seen.insert(glyph).second) << "glyph used twice: " << code;
        EXPECT_EQ(unicode_to_cp437(glyph), code) << code;
    }
    EXPECT_EQ(unicode_to_cp437(U' '), 0x20);
    EXPECT_EQ(unicode_to_cp437(U'€'), std::nullopt);
}

TEST(Cp437, Utf8Forms) {
    EXPECT_EQ(cp437_to_utf8('A'), "A");
    EXPECT_EQ(cp437_to_utf8(0x9C), "\xC2\xA3");      // £
    EXPECT_EQ(cp437_to_utf8(0xB1), "\xE2\x96\x92");  // ▒
    // A code point above U+FFFF takes four bytes, longer than the form of any code page glyph, so
    // append_utf8 is called directly.
    std::string out;
    append_utf8(out, U'\U0001F600');
    EXPECT_EQ(out, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace marl
