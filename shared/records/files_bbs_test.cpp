/*
 * Checks entries composed from several descriptions, the reading of names from lines, and edits of
 * one sample listing. The edits all start from the same unchanged text, so each expected result
 * can be read on its own against it.
 */
#include "shared/records/files_bbs.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(FilesBbsEntry, LaterDescriptionsAndLongDescriptionsAreContinuationLines) {
    EXPECT_EQ(files_bbs_entry("FOO.ZIP", {"First"}, {}, "  "), "FOO.ZIP      First\r\n");
    // The empty long description still yields a line, made of the prefix alone.
    EXPECT_EQ(files_bbs_entry("FOO.ZIP", {"First", "Second"}, {"Art \x1b[1m", ""}, "   | "),
              "FOO.ZIP      First\r\n"
              "   | Second\r\n"
              "   | Art  [1m\r\n"  // control bytes blanked, as on the name line
              "   | \r\n");
    EXPECT_EQ(files_bbs_entry("FOO.ZIP", {}, {"Long"}, " "), "FOO.ZIP      \r\n Long\r\n");
}

TEST(ListedName, TheFirstWordOfANameLine) {
    EXPECT_EQ(listed_name("FOO.ZIP      A file\r\n"), "FOO.ZIP");
    EXPECT_EQ(listed_name("FOO.ZIP\tA file"), "FOO.ZIP");
    EXPECT_EQ(listed_name("FOO.ZIP\r\n"), "FOO.ZIP");
    EXPECT_EQ(listed_name("             continued\r\n"), "");
    EXPECT_EQ(listed_name("\r\n"), "");
}

TEST(EditListing, EntriesTakenOutOrReplacedInPlace) {
    // The sample mixes CR LF, a bare LF and a last line without an end, indents with both blanks
    // and a tab, and lists one file twice in different case.
    const std::string listing =
        "-- Header line\r\n"
        "OLD.ZIP      Old one\r\n"
        "             its second line\r\n"
        "\tits third line\r\n"
        "KEEP.ZIP     Kept\r\n"
        "             kept too\r\n"
        "old.zip      Listed twice\n"
        "LAST.ZIP     No line end";
    const ListingEdit replaced = edit_listing(listing, {"OLD.ZIP"}, "OLD.ZIP      New one\r\n");
    EXPECT_EQ(replaced.removed, 2u);
    EXPECT_EQ(replaced.text,
              "-- Header line\r\n"
              "OLD.ZIP      New one\r\n"
              "KEEP.ZIP     Kept\r\n"
              "             kept too\r\n"
              "LAST.ZIP     No line end");

    // The bare LF after the second old.zip line must survive, which shows that kept lines are
    // copied and not rewritten.
    const ListingEdit removed = edit_listing(listing, {"keep.zip", "LAST.ZIP"}, "");
    EXPECT_EQ(removed.removed, 2u);
    EXPECT_EQ(removed.text,
              "-- Header line\r\n"
              "OLD.ZIP      Old one\r\n"
              "             its second line\r\n"
              "\tits third line\r\n"
              "old.zip      Listed twice\n");

    // The last line has no end, so CR LF is expected between it and the new entry.
    const ListingEdit appended = edit_listing(listing, {"NEW.ZIP"}, "NEW.ZIP      New\r\n");
    EXPECT_EQ(appended.removed, 0u);
    EXPECT_EQ(appended.text, listing + "\r\nNEW.ZIP      New\r\n");
    EXPECT_TRUE(lists_entry(listing, "old.ZIP"));
    EXPECT_TRUE(lists_entry(listing, "LAST.ZIP"));
    EXPECT_FALSE(lists_entry(listing, "its"));  // a word of a continuation line names no file
    EXPECT_FALSE(lists_entry(listing, "OLD"));
    // A name that only starts like a listed one is another file.
    EXPECT_EQ(edit_listing(listing, {"OLD"}, "").text, listing);
    // An empty listing gets no line end in front of its first entry.
    EXPECT_EQ(edit_listing("", {"A"}, "A x\r\n").text, "A x\r\n");
}

}  // namespace
}  // namespace marl
