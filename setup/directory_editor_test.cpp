// The directory form, driven from the main menu on a scripted console; DIR.TIC is compared byte
// for byte.
#include "setup/directory_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "setup/marlset_test_fixture.h"
#include "shared/records/config_files.h"

namespace marl {
namespace {

namespace fsys = std::filesystem;
using test::read_file;
using test::write_file;

// Calls directory_entry() directly with lengths on both sides of the limit: 59 characters leave
// room for the backslash, 60 do not, and 60 that already end in one stay whole.
TEST(DirectoryEntry, StoredUpperCaseWithOneTrailingBackslash) {
    const std::string sixty(60, 'a');
    const struct {
        std::string typed, stored;
    } cases[] = {
        {"d:\\mail\\net", "D:\\MAIL\\NET\\"},
        {"c:\\in\\", "C:\\IN\\"},
        {"", "\\"},
        {"/srv/inbound/", "/SRV/INBOUND/"},
        {std::string(59, 'a'), std::string(59, 'A') + "\\"},
        {sixty, std::string(59, 'A') + "\\"},  // the backslash takes the last place
        {std::string(59, 'a') + "\\", std::string(59, 'A') + "\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(directory_entry(c.typed), c.stored);
    }
}

// Starts the program and feeds it scripted input, so each test opens the form with F3 as a user
// would.
class DirectoryEditor : public test::MarlsetDir {
  protected:
    DirectoryEditor() : MarlsetDir("directory_editor_test") {}

    bool run(ScriptedBackend& backend) { return start_and_run(backend); }
    std::string row(int y, int x1, int x2) const { return text(y, x1, x2); }
};

// The first run ends its script inside the form, to look at the screen and the untouched file. The
// loop then repeats the same edits and leaves once by Esc and once by a right press.
TEST_F(DirectoryEditor, EditedDirectoriesAreShownAndWrittenOnLeaving) {
    const auto edits = [](ScriptedBackend& b) {
        b.ext(scan::kF3);
        b.ext(scan::kF1).type("d:\\mail\\net").key(kKeyEnter);
        b.press(MouseButton::Left, 40, 12).type("c:\\in\\").key(kKeyEnter);  // inbound by its row
    };
    ScriptedBackend b;
    edits(b);
    ASSERT_FALSE(run(b));
    // The stored text is 12 characters, so 48 blanks fill the field's 60 columns, 13 to 72.
    EXPECT_EQ(row(11, 13, 72), "D:\\MAIL\\NET\\" + std::string(48, ' '));
    EXPECT_EQ(row(12, 13, 72), "C:\\IN\\" + std::string(54, ' '));
    // White (15) on blue (1), the value colours of disp_edit_dir().
    EXPECT_EQ(con_->screen().at(13, 11).attr, 0x1F);
    EXPECT_EQ(read_file(node() / "DIR.TIC"), "");  // written only on leaving

    for (const InputEvent& leave_key :
         {InputEvent{Key::ch(kKeyEsc)}, InputEvent{MousePress{MouseButton::Right, 5, 5}}}) {
        ScriptedBackend leave;
        edits(leave);
        leave.push(leave_key).ext(scan::kF4);
        ASSERT_TRUE(run(leave));
        TICDIR expected;
        expected.mail.set("D:\\MAIL\\NET\\");
        expected.file.set("C:\\IN\\");
        EXPECT_EQ(read_file(node() / "DIR.TIC"), bytes(encode_dir_tic(expected)));
        EXPECT_EQ(marlset_->TicDir, expected);
        // Emptied so that the second way of leaving cannot pass on the bytes written by the first.
        write_file(node() / "DIR.TIC", "");
    }
}

// Leaving always writes, so an unedited record must come back byte for byte. An empty file reads
// as zeros and grows to a full record of zeros.
TEST_F(DirectoryEditor, LeavingWithoutEditsRewritesTheSameRecord) {
    // Bytes after each terminating zero are kept as they were.
    std::string record(TICDIR::kSize, '\0');
    record.replace(0, 8, "C:\\MAIL\\");
    // Inside the mail field but past its text, which ends at byte 8; it survives only if the whole
    // field is kept, not just the string.
    record[40] = 'x';
    record.replace(TICDIR::kFile, 6, "C:\\IN\\");
    // The last byte of the 122-byte record, in the file field's unused tail.
    record[121] = 'y';
    for (const std::string& file : {record, std::string()}) {
        write_file(node() / "DIR.TIC", file);
        ScriptedBackend b;
        b.ext(scan::kF3).key(kKeyEsc).ext(scan::kF4);
        ASSERT_TRUE(run(b));
        EXPECT_EQ(read_file(node() / "DIR.TIC"),
                  file.empty() ? std::string(TICDIR::kSize, '\0') : record);
    }
}

// Clears one field to nothing and abandons the edit of the other, then compares the whole record.
TEST_F(DirectoryEditor, EmptyEntryBecomesABackslashAndEscKeepsTheField) {
    TICDIR dir;
    dir.mail.set("C:\\MAIL\\");
    dir.file.set("C:\\IN\\");
    write_file(node() / "DIR.TIC", bytes(encode_dir_tic(dir)));
    ScriptedBackend b;
    b.ext(scan::kF3).press(MouseButton::Left, 5, 9);  // the netmail label
    // One backspace for each of the eight characters in the start value.
    for (int i = 0; i < 8; ++i) b.key(kKeyBackspace);
    b.key(kKeyEnter);
    // This Esc ends only the field and drops the typed text; the next one leaves the form and
    // writes the file.
    b.ext(scan::kF2).type("zz").key(kKeyEsc);  // the field's Esc: the start value stays
    b.key(kKeyEsc).ext(scan::kF4);
    ASSERT_TRUE(run(b));
    dir.mail.set("\\");
    EXPECT_EQ(read_file(node() / "DIR.TIC"), bytes(encode_dir_tic(dir)));
}

}  // namespace
}  // namespace marl
