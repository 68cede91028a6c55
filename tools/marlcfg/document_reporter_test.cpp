#include "tools/marlcfg/document_reporter.h"

#include <gtest/gtest.h>

#include "tools/marlcfg/config_document.h"

namespace marl::cfg {
namespace {

// Control characters quoted from the document (in a key, a value or the TOML reader's own
// description of a syntax error) never split a problem line or reach the terminal raw.
TEST(DocumentReporter, ControlCharactersOfTheDocumentAreShownEscaped) {
    struct Case {
        std::string_view document;
        std::string_view expected;
    };
    const Case cases[] = {
        // The reader quotes the raw character it stopped at: here the line end after 't'.
        {"[dirs]\nmail = t\ninbound = \"i\"\n",
         "in.toml:2: syntax: Error while parsing boolean: expected 'true', saw 't\\x0A'"},
        {"[dirs]\nmail = \"m\"\ninbound = \"i\"\n\"a\\u001B[2Jb\" = 1\n",
         "in.toml:4: [dirs]: a\\x1B[2Jb: unknown field"},
        {"[dirs]\nmail = \"m\"\ninbound = \"i\"\n[[node]]\nnumber = 1\naddress = \"1:2/3\\r\\n\"\n"
         "own_address = \"1:2/4\"\n",
         "in.toml:6: node 1: address: bad address '1:2/3\\x0D\\x0A' (expected "
         "zone:net/node[.point])"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_config_document(c.document, "in.toml");
        ASSERT_FALSE(parsed) << c.document;
        EXPECT_EQ(parsed.status().message(), c.expected) << c.document;
    }
}

TEST(DocumentReporter, ProblemsStayOnePerLine) {
    DocumentReporter report("doc.toml");
    report.add(3, "[dirs]", "mail\x7f", "is\tempty");
    report.add(9, "area X", "", "two\nlines");
    EXPECT_EQ(report.status().message(),
              "doc.toml:3: [dirs]: mail\\x7F: is\\x09empty\ndoc.toml:9: area X: two\\x0Alines");
}

}  // namespace
}  // namespace marl::cfg
