/*
 * Drives editstring and editnum with scripted keys and checks the returned value, the characters
 * in the field, the cursor column and the cursor shape. Key scripts are strings that parse_keys
 * turns into events for the scripted back end. Each table case gets a new back end and console, so
 * neither the insert flag nor unread keys pass from one case to the next. A script without Enter
 * or Esc runs dry inside the editor, and the ScriptExhausted it throws is how a test looks at an
 * edit half-way.
 */
#include "shared/console/editors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/console/scripted_backend.h"

namespace marl {
namespace {

// Column and row differ, so an editor that swapped x and y would draw somewhere the checks notice.
constexpr int kX = 10;
constexpr int kY = 5;

// Keys written as text: plain characters, and <L> <R> <H> <E> <D> <I> <B> <ESC> <CR> <TAB>
// <UP> <DN> <PGUP> <F1> <^F> <^K> <x80> for the others.
std::vector<Key> parse_keys(std::string_view text) {
    struct Named {
        std::string_view name;
        Key key;
    };
    // Extended keys go in as one Key here, though the editor reads them as two codes, 0 and then
    // the scan code.
    static const Named kNamed[] = {
        {"L", Key::ext(scan::kLeft)},  {"R", Key::ext(scan::kRight)}, {"H", Key::ext(scan::kHome)},
        {"E", Key::ext(scan::kEnd)},   {"D", Key::ext(scan::kDel)},   {"I", Key::ext(scan::kIns)},
        {"UP", Key::ext(scan::kUp)},   {"DN", Key::ext(scan::kDown)}, {"PGUP", Key::ext(scan::kPgUp)},
        {"F1", Key::ext(scan::kF1)},   {"B", Key::ch(8)},             {"ESC", Key::ch(27)},
        {"CR", Key::ch(13)},           {"TAB", Key::ch(9)},           {"^F", Key::ch(0x06)},
        {"^K", Key::ch(0x0B)},         {"x80", Key::ch(0x80)},        {"^A", Key::ch(0x01)},
    };
    std::vector<Key> keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') {
            keys.push_back(Key::ch(static_cast<std::uint8_t>(text[i])));
            continue;
        }
        // Every '<' in a script needs its '>', and a literal '<' cannot be typed in this notation.
        // For "<CR>" at i = 0, close is 3 and the name is substr(1, 2), "CR"; i then moves to the
        // '>' and the loop steps past it.
        const std::size_t close = text.find('>', i);
        const std::string_view name = text.substr(i + 1, close - i - 1);
        bool found = false;
        for (const Named& n : kNamed) {
            if (n.name == name) {
                keys.push_back(n.key);
                found = true;
            }
        }
        // A misspelt name fails the test here and adds no key, and the rest of the script is still
        // parsed.
        EXPECT_TRUE(found) << name;
        i = close;
    }
    return keys;
}

// The field as shown: the fill character written as '~'.
std::string field_text(const Console& con, int dislen) {
    // The last column is included, so a field of 5 at column 10 reads columns 10 to 14.
    std::string s = con.screen().text(kY, kX, kX + dislen - 1);
    for (char& c : s) {
        // Without the cast, 0xB1 in a signed char would be negative and never equal the fill
        // value. A typed '~' would look like fill in the result, so no case types one.
        if (static_cast<std::uint8_t>(c) == kFieldFill) c = '~';
    }
    return s;
}

// One row of the string table. An absent result and an empty one mean different things: nullopt
// says the editor must still be waiting for a key, "" says Enter was pressed on an empty field.
struct EditCase {
    const char* what;
    std::string start;
    int maxlen;
    int dislen;
    int ins;                             // insert mode when the edit starts
    std::string keys;                    // without Enter or Esc the edit is looked at mid-way
    std::optional<std::string> result;  // set when the keys end the edit
    std::string field;
    int cursor;                          // cursor column counted from the field's first column
};

// The cursor normally sits one past the text, and the field scrolls to keep it in the last column:
// "abcdefg" in 5 columns has cursor index 7 and offset 7 - 4 = 3, which shows "defg~". At maxlen
// it sits on the last character instead, so typing "xy" onto a full "abcde" replaces 'e' and then
// 'x', giving "abcdy". In the scrolled Backspace case the cursor goes from index 5 to 4 while the
// offset drops from 3 to 2, so its column stays 2.
const EditCase kStringCases[] = {
    {"empty start shows fill only", "", 10, 5, 0, "", std::nullopt, "~~~~~", 0},
    {"Enter on empty returns empty", "", 10, 5, 0, "<CR>", "", "~~~~~", 0},
    {"typing appends", "", 10, 5, 0, "abc<CR>", "abc", "abc~~", 3},
    {"typing scrolls at the end", "", 10, 5, 0, "abcdefg", std::nullopt, "defg~", 4},
    {"full start: cursor on last char", "abcde", 5, 5, 0, "", std::nullopt, "abcde", 4},
    {"full: overwrite replaces last again", "abcde", 5, 5, 0, "xy<CR>", "abcdy", "abcdy", 4},
    {"full: insert changes nothing", "abcde", 5, 5, 1, "xyz<CR>", "abcde", "abcde", 4},
    {"full: insert after a removal", "abcde", 5, 5, 1, "<B>x<CR>", "abcxe", "abcxe", 4},
    {"typing past maxlen overwrites last", "", 6, 4, 0, "abcdefgh<CR>", "abcdeh", "cdeh", 3},
    {"start longer than field", "abcdefg", 10, 5, 0, "", std::nullopt, "defg~", 4},
    {"start as long as field", "abcde", 10, 5, 0, "", std::nullopt, "bcde~", 4},
    {"Home shows the start", "abcdefg", 10, 5, 0, "<H>", std::nullopt, "abcde", 0},
    {"End brings back the end", "abcdefg", 10, 5, 0, "<H><E>", std::nullopt, "defg~", 4},
    {"Right at the end does nothing", "abc", 10, 5, 0, "<R><R>", std::nullopt, "abc~~", 3},
    {"Right on full stops on last", "abcde", 5, 5, 0, "<H><R><R><R><R><R><R>", std::nullopt, "abcde", 4},
    {"Left at 0 does nothing", "abc", 10, 5, 0, "<H><L>", std::nullopt, "abc~~", 0},
    {"Backspace at 0 does nothing", "abc", 10, 5, 0, "<H><B><CR>", "abc", "abc~~", 0},
    {"Del at the end does nothing", "abc", 10, 5, 0, "<D><CR>", "abc", "abc~~", 3},
    {"overwrite in the middle", "abc", 10, 5, 0, "<H>x<CR>", "xbc", "xbc~~", 1},
    {"insert in the middle", "abc", 10, 5, 1, "<H>x<CR>", "xabc", "xabc~", 1},
    {"insert scrolls at the right edge", "abcdefg", 10, 5, 1, "<H><R><R><R><R>x", std::nullopt, "bcdxe", 4},
    {"Left scrolls at the left edge", "abcdefg", 10, 5, 0, "<L><L><L><L><L>", std::nullopt, "cdefg", 0},
    {"Right scrolls at the right edge", "abcdefg", 10, 5, 0, "<H><R><R><R><R><R><R>", std::nullopt, "cdefg", 4},
    {"Backspace at the end scrolls back", "abcdefg", 10, 5, 0, "<B>", std::nullopt, "cdef~", 4},
    {"Backspace in the middle, scrolled: column stays", "abcdefg", 10, 5, 0, "<L><L><B>", std::nullopt,
     "cdfg~", 2},
    {"Backspace in the middle, unscrolled: column moves", "abc", 10, 5, 0, "<L><B><CR>", "ac", "ac~~~", 1},
    {"Del in the middle", "abcdefg", 10, 5, 0, "<H><D><CR>", "bcdefg", "bcdef", 0},
    {"Del in the middle, scrolled", "abcdefg", 10, 5, 0, "<L><L><D>", std::nullopt, "cdeg~", 3},
    {"Del of the last character", "abcdefg", 10, 5, 0, "<L><D>", std::nullopt, "cdef~", 4},
    {"Esc after changes gives the start", "abc", 10, 5, 0, "xyz<B><H><D><ESC>", "abc", "bcxy~", 0},
    {"Ctrl+F and Ctrl+K are stored", "", 10, 5, 0, "<^F><^K><CR>", "\x06\x0B", "\x06\x0B~~~", 2},
    {"other keys are ignored", "", 10, 5, 0, "a<TAB><UP><DN><PGUP><F1><x80><^A>b<CR>", "ab", "ab~~~", 2},
    {"Ins switches to insert", "abc", 10, 5, 0, "<H><I>x<CR>", "xabc", "xabc~", 1},
    {"field of one column", "abc", 10, 1, 0, "<L><L>", std::nullopt, "b", 0},
};

class EditorTest : public ::testing::Test {
protected:
    ScriptedBackend backend;
    Desqview dv;
    // Must stay below backend and dv: it keeps references to both, and members are built in order
    // of declaration and destroyed in reverse.
    Console con{backend, dv};

    // Adds to the end of the script, so a test can call it again once the earlier keys are used
    // up.
    void script(const std::string& keys) {
        for (const Key& k : parse_keys(keys)) backend.push(k);
    }
};

TEST_F(EditorTest, StringTable) {
    for (const EditCase& c : kStringCases) {
        SCOPED_TRACE(c.what);
        ScriptedBackend b;
        Console con_case(b, dv);
        for (const Key& k : parse_keys(c.keys)) b.push(k);
        // Insert mode belongs to the console and not to the field, so it has to be set before the
        // edit starts.
        con_case.ins = static_cast<std::uint8_t>(c.ins);
        std::optional<std::string> result;
        try {
            // If the script runs out, the exception skips this assignment and the result stays
            // nullopt. The comparison below therefore catches both an edit that ended too early
            // and one that should have ended but did not.
            result = editstring(con_case, 14, 1, kX, kY, c.maxlen, c.dislen, c.start);
        } catch (const ScriptExhausted&) {
            // Mid-way: the editor waits for a key, the field drawn and the cursor shaped.
            EXPECT_EQ(con_case.cursor_shape(), con_case.ins ? CursorShape::Solid : CursorShape::Normal);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(field_text(con_case, c.dislen), c.field);
        EXPECT_EQ(con_case.wherex() - kX, c.cursor);
        EXPECT_EQ(con_case.wherey(), kY);
        // Only a finished edit hides the cursor. The exception leaves the editor before that step,
        // which is why the catch block expects a visible shape.
        if (result) {
            EXPECT_EQ(con_case.cursor_shape(), CursorShape::None);
        }
        // Colour 14 on background 1 makes the attribute 1 * 16 + 14 = 0x1E.
        EXPECT_EQ(con_case.screen().at(kX, kY).attr, 0x1E);
        // This is the first column right of the field, 15 for a field of 5; a drawing loop that
        // ran one step too far would change it.
        EXPECT_EQ(con_case.screen().at(kX + c.dislen, kY), Cell{}) << "drawn outside the field";
    }
}

// One row of the number table. The test passes maxlen as the field width too, so the number never
// scrolls and the whole text can be compared.
struct NumCase {
    const char* what;
    std::int32_t num;
    int maxlen;
    std::string keys;
    std::int32_t result;
    std::string field;
};

// Esc restores the working text without drawing it again, so 42 edited to "1" returns 42 while the
// field still shows "1~~". On a full "123" the cursor is on the '3', so Backspace takes out the
// '2' and leaves 13. The eleven nines are first read as a wider integer and then cut to
// 2147483647. A minus sign can come only from the start value, since the editor accepts digits
// alone.
const NumCase kNumCases[] = {
    {"0 starts empty", 0, 3, "<CR>", 0, "~~~"},
    {"leading zeros vanish in the result", 0, 3, "007<CR>", 7, "007"},
    {"letters, signs and controls are ignored", 42, 3, "a-+x<^F>9<CR>", 429, "429"},
    {"Esc gives the start value", 42, 3, "<B><B>1<ESC>", 42, "1~~"},
    {"Esc from 0 gives 0", 0, 3, "5<ESC>", 0, "5~~"},
    {"emptied field gives 0", 12, 3, "<B><B><CR>", 0, "~~~"},
    {"Backspace on a full number removes the one before the cursor", 123, 3, "<B><CR>", 13, "13~"},
    {"past the 32-bit range gives the limit", 0, 12, "99999999999<CR>", 2147483647, "99999999999~"},
    {"a negative start value reads back", -5, 3, "<CR>", -5, "-5~"},
};

TEST_F(EditorTest, NumberTable) {
    for (const NumCase& c : kNumCases) {
        SCOPED_TRACE(c.what);
        ScriptedBackend b;
        Console con_case(b, dv);
        for (const Key& k : parse_keys(c.keys)) b.push(k);
        EXPECT_EQ(editnum(con_case, 14, 1, kX, kY, c.maxlen, c.maxlen, c.num), c.result);
        EXPECT_EQ(field_text(con_case, c.maxlen), c.field);
    }
}

TEST_F(EditorTest, PushedBackDigitStartsTheNumber) {
    script("2<CR>");
    // The pushed-back '5' is read before the scripted '2', so the number is 52 and not 25.
    con.ungetch('5');
    EXPECT_EQ(editnum(con, 14, 1, kX, kY, 3, 3, 0), 52);
}

TEST_F(EditorTest, InsertModeCarriesOverToTheNextFieldAndEditor) {
    script("<I><CR>");
    EXPECT_EQ(editstring(con, 14, 1, kX, kY, 10, 5, "abc"), "abc");
    EXPECT_EQ(con.ins, 1);
    // No keys are left by now, so the editor draws its field and throws at its first read. That
    // leaves the cursor shape of a field waiting for input, which must follow the flag set in the
    // earlier string edit.
    EXPECT_THROW(editnum(con, 14, 1, kX, kY + 1, 3, 3, 7), ScriptExhausted);
    EXPECT_EQ(con.cursor_shape(), CursorShape::Solid);
    EXPECT_EQ(backend.cursor_shape(), CursorShape::Solid);  // sent to the terminal while waiting
}

TEST_F(EditorTest, PointerHiddenWhileEditingAndShownAfter) {
    // Needed first, because the console makes no pointer calls until the start-up test has set
    // `mouse` to 1.
    con.mouse_start();
    con.show_pointer();
    script("x<CR>");
    EXPECT_EQ(editstring(con, 14, 1, kX, kY, 10, 5, ""), "x");
    EXPECT_TRUE(con.mouse_driver().pointer_visible());
    script("y");
    // The throw skips the call that shows the pointer again, so the check that follows sees its
    // state during the edit.
    EXPECT_THROW(editstring(con, 14, 1, kX, kY, 10, 5, ""), ScriptExhausted);
    EXPECT_FALSE(con.mouse_driver().pointer_visible());
}

TEST_F(EditorTest, OverlongStartTextIsCut) {
    script("<CR>");
    // The cut happens before the first drawing. Esc would return "abc" too, since the editor
    // restores the start text through the same cut.
    EXPECT_EQ(editstring(con, 14, 1, kX, kY, 3, 3, "abcdef"), "abc");
}

}  // namespace
}  // namespace marl
