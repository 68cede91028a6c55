/*
 * Checks DOS name matching and the ASCII text helpers on plain strings, with no file system.
 * Matching runs from a table of pattern, name and expected result, so a new rule needs only a new
 * row. The other tests cover a costly pattern and which bytes folding and trimming leave alone.
 */
#include "shared/dos/wildcard.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(WildcardMatch, DosPatterns) {
    // "FILE*.*" against "FILE1" fails the first glob for want of a dot, then matches once ".*" is
    // cut off; "x." has its dot and matches at once.
    const MatchCase cases[] = {
        {"*.TIC", "a.tic", true},
        {"*.TIC", "A.TIC", true},
        {"*.TIC", "a.tic.bak", false},
        {"*.TIC", "atic", false},
        {"*.TIC", ".tic", true},  // the search, not the matcher, leaves hidden names out
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*.*", "x.", true},
        {"*", "anything.at.all", true},
        {"FILE*.*", "FILE1", true},
        {"FILE*.*", "FIL1", false},
        {"?.MSG", "1.msg", true},
        {"?.MSG", "12.msg", false},
        {"?.MSG", ".msg", false},
        {"VQ??????.TIC", "vq123456.tic", true},
        {"VQ??????.TIC", "vq12345.tic", false},
        {"*12*", "a1b2", false},
        {"*12*", "x123", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"NAME.TXT", "name.txt", true},
        {"NAME.TXT", "name.txt2", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches)
            << "pattern '" << c.pattern << "' name '" << c.name << "'";
    }
}

TEST(WildcardMatch, ManyStarsStayFast) {
    // A backtracking matcher without care takes exponential time here.
    const std::string name(5000, 'a');
    // With no 'b' in the name, the last star is retried at each remaining position before the
    // match fails.
    EXPECT_FALSE(wildcard_match("*a*a*a*a*a*a*a*a*a*a*b", name));
}

TEST(CaseFolding, AsciiOnly) {
    EXPECT_TRUE(iequals("Foo.TIC", "fOO.tic"));
    EXPECT_FALSE(iequals("foo", "foo "));
    // These differ by 0x20, as 'A' and 'a' do, so folding by that bit alone would make them equal.
    EXPECT_FALSE(iequals("\xc4", "\xe4"));  // bytes outside ASCII compare as they are
    EXPECT_EQ(ascii_lower('Z'), 'z');
    EXPECT_EQ(ascii_upper('a'), 'A');
    EXPECT_EQ(ascii_upper('['), '[');
    // '@' sits just below 'A', the lower bound of the range.
    EXPECT_EQ(ascii_lower('@'), '@');
}

TEST(AsciiUpper, LeavesOtherBytesAlone) {
    EXPECT_EQ(ascii_upper("nasa_1 \xe9z"), "NASA_1 \xe9Z");
}

TEST(TrimBlanks, TakesBlanksAndTabsOffBothEndsOnly) {
    EXPECT_EQ(trim_blanks(" \t12 34\t "), "12 34");
    EXPECT_EQ(trim_blanks("\r12\n"), "\r12\n");
    EXPECT_EQ(trim_blanks(" \t "), "");
    EXPECT_EQ(trim_blanks(""), "");
}

}  // namespace
}  // namespace marl
