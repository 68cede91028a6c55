/*
 * Feeds whole screen sources, built as text in memory, to compile_screen_source and checks either
 * the bytes of the image or the error message. Each test starts from a valid default source and
 * changes only what it is about, so one fault explains one message. The valid cases check glyph
 * codes, attributes and cell offsets; the faulty ones form a table that a single loop runs
 * through.
 */
#include "tools/screenc/screen_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl {
namespace {

// A well-formed source: rows of blanks in colour 'w', with `row0` (80 cells) as the first line
// of the character grid and `attr0` as the first line of the colour grid.
struct Source {
    std::vector<std::string> chars = std::vector<std::string>(25, std::string(80, ' '));
    std::vector<std::string> colours = std::vector<std::string>(25, std::string(80, 'w'));
    std::string head = "# test screen\nlegend w 1F  white on blue\nlegend K 70\n";

    std::string text() const {
        std::string t = head + "chars\n";
        for (const auto& r : chars) t += "|" + r + "|\n";
        t += "colours\n";
        for (const auto& r : colours) t += "|" + r + "|\n";
        return t;
    }
};

TEST(ScreenSource, CompilesGlyphsAndColoursIntoTheImageLayout) {
    Source src;
    src.chars[0] = "╔═A" + std::string(76, ' ') + "░";  // 80 cells, 4 of them non-ASCII glyphs
    src.colours[0] = "KKw" + std::string(77, 'w');
    src.chars[24] = std::string(79, ' ') + "■";
    auto image = compile_screen_source(src.text(), "t.scr");
    ASSERT_TRUE(image) << image.status().message();
    const auto& im = *image;
    EXPECT_EQ(im[0], 0xC9);  // ╔ at (1, 1)
    EXPECT_EQ(im[1], 0x70);
    EXPECT_EQ(im[2], 0xCD);  // ═
    EXPECT_EQ(im[4], 'A');
    EXPECT_EQ(im[5], 0x1F);
    // Cell (column, row), counted from 1, lies at 2 * ((row - 1) * 80 + column - 1); the last cell
    // gives 2 * 1999 = 3998.
    EXPECT_EQ(im[2 * 79], 0xB0);  // ░ at (80, 1)
    EXPECT_EQ(im[3998], 0xFE);    // ■ at (80, 25), the last cell
    EXPECT_EQ(im[3999], 0x1F);
    EXPECT_EQ(im[2 * 80], ' ');  // (1, 2)
}

TEST(ScreenSource, CarriageReturnsAndLowerCaseHexAreAccepted) {
    Source src;
    src.head = "legend w 1f\r\n";
    std::string text = src.text();
    std::string crlf;
    for (char c : text) {
        // The head already ends in CR LF, so a newline that follows a CR gets no second one. The
        // empty check must come first, as back() on an empty string is undefined.
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
        crlf += c;
    }
    auto image = compile_screen_source(crlf, "t.scr");
    ASSERT_TRUE(image) << image.status().message();
    EXPECT_EQ((*image)[1], 0x1F);
}

struct BadCase {
    const char* what;
    std::string text;
    const char* message;  // a part of the expected error message, with its line
};

std::vector<BadCase> bad_cases() {
    std::vector<BadCase> cases;
    // Builds a fresh Source per case, so no change carries over to the next.
    auto with = [](auto change) {
        Source s;
        change(s);
        return s.text();
    };
    cases.push_back({"row one cell short",
                     with([](Source& s) { s.chars[3] = std::string(79, ' '); }),
                     "t.scr:8: a grid line holds 80 cells between its bars, this one 79"});
    cases.push_back({"row one cell long (a wide glyph counted once)",
                     with([](Source& s) { s.chars[0] = std::string(80, ' ') + "═"; }),
                     "t.scr:5: a grid line holds 80 cells between its bars, this one 81"});
    cases.push_back({"glyph outside code page 437",
                     with([](Source& s) { s.chars[1] = "ab€" + std::string(77, ' '); }),
                     "t.scr:6:3: no code page 437 character for U+20AC"});
    cases.push_back({"colour letter without legend",
                     with([](Source& s) { s.colours[2][10] = 'q'; }),
                     "t.scr:33:11: colour letter without a legend"});
    cases.push_back({"missing closing bar",
                     [] {
                         Source s;
                         std::string t = s.text();
                         const auto pos = t.find("|\n", t.find("chars\n") + 6);
                         t.erase(pos, 1);
                         return t;
                     }(),
                     "t.scr:5: a grid line starts and ends with '|'"});
    cases.push_back({"grid cut short",
                     [] {
                         Source s;
                         std::string t = s.text();
                         return t.substr(0, t.find("colours\n") + 8 + 82 * 3);
                     }(),
                     "t.scr:30: the grid needs 25 lines after 'colours'"});
    cases.push_back({"no colour grid",
                     [] {
                         Source s;
                         std::string t = s.text();
                         return t.substr(0, t.find("colours\n"));
                     }(),
                     "t.scr: no 'colours' grid"});
    cases.push_back({"legend twice", with([](Source& s) { s.head += "legend w 17\n"; }),
                     "t.scr:4: colour letter 'w' defined twice"});
    cases.push_back({"legend without hex", with([](Source& s) { s.head += "legend x 1G\n"; }),
                     "t.scr:4: expected 'legend X HH'"});
    cases.push_back({"unknown directive", with([](Source& s) { s.head += "colour w 1F\n"; }),
                     "t.scr:4: unknown line 'colour w 1F'"});
    // The first two bytes of a three-byte sequence, then a blank where the third belongs.
    cases.push_back({"malformed UTF-8",
                     with([](Source& s) { s.chars[0] = "\xE2\x95" + std::string(79, ' '); }),
                     "t.scr:5: not valid UTF-8"});
    // C0 A0 would decode to U+0020, so a lenient decoder would see 80 valid blanks and accept the
    // row.
    cases.push_back({"overlong UTF-8 for a blank",
                     with([](Source& s) { s.chars[0] = "\xC0\xA0" + std::string(79, ' '); }),
                     "t.scr:5: not valid UTF-8"});
    return cases;
}

TEST(ScreenSource, RejectsMalformedSourcesWithTheLineAndColumn) {
    for (const auto& c : bad_cases()) {
        auto image = compile_screen_source(c.text, "t.scr");
        // Stops the test before status() is read from a result that holds an image.
        ASSERT_FALSE(image) << c.what;
        EXPECT_NE(image.status().message().find(c.message), std::string::npos)
            << c.what << ": got " << image.status().message();
    }
}

}  // namespace
}  // namespace marl
