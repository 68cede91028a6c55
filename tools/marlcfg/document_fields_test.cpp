/*
 * Pins down which texts the strict address reader and the control-character check accept and which
 * they refuse. Both are driven from tables of literals, so a new case is one more entry.
 */
#include "tools/marlcfg/document_fields.h"

#include <gtest/gtest.h>

namespace marl::cfg {
namespace {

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
        // Asserted rather than expected because the next line dereferences the optional.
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

TEST(TextProblem, RefusesControlCharactersOnly) {
    EXPECT_FALSE(text_problem("C:\\FILES\\ été ~").has_value());
    for (const char* text : {"a\tb", "a\rb", "a\nb", "\x7f"}) {
        EXPECT_TRUE(text_problem(text).has_value()) << text;
    }
    // The explicit length keeps the NUL and the 'b' after it in the view; built from the bare
    // pointer, it would end at the NUL and hold just "a".
    EXPECT_TRUE(text_problem(std::string_view("a\0b", 3)).has_value());
}

}  // namespace
}  // namespace marl::cfg
