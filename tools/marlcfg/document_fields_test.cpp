/*
 * Checks text_problem with one accepted text and five refused ones.
 */
#include "tools/marlcfg/document_fields.h"

#include <gtest/gtest.h>

namespace marl::cfg {
namespace {

TEST(TextProblem, RefusesControlCharactersOnly) {
    EXPECT_FALSE(text_problem("C:\\FILES\\ été ~").has_value());
    for (const char* text : {"a\tb", "a\rb", "a\nb", "\x7f"}) {
        EXPECT_TRUE(text_problem(text).has_value()) << text;
    }
    // The explicit length keeps the NUL inside the view; built from the bare literal, the view
    // would end after "a".
    EXPECT_TRUE(text_problem(std::string_view("a\0b", 3)).has_value());
}

}  // namespace
}  // namespace marl::cfg
