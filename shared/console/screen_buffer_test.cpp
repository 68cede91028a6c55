/*
 * These tests check the 80 by 25 cell buffer by itself, then the Console that writes into one.
 * Console output lands first in the console's own buffer, so most tests read con.screen() and
 * never call refresh(). Only the refresh test follows cells and cursor on to the back end, where
 * they are counted and mirrored. The key test runs the other way, from the back end's script
 * through getch().
 */
#include "shared/console/screen_buffer.h"

#include <gtest/gtest.h>

#include "shared/console/console.h"
#include "shared/console/scripted_backend.h"

namespace marl {
namespace {

// A cell's character is at ((y - 1) * 80 + (x - 1)) * 2 and its attribute in the next byte. So (1,
// 2) starts at 160 and (80, 25) at (24 * 80 + 79) * 2 = 3998.
TEST(ScreenBuffer, CellsLieInTheImageLayout) {
    ScreenBuffer screen;
    screen.put(1, 1, {'A', 0x1F});
    screen.put(2, 1, {'B', 0x0E});
    screen.put(1, 2, {'C', 0x70});
    screen.put(80, 25, {'Z', 0x4E});
    const ScreenImage& image = screen.image();
    EXPECT_EQ(image[0], 'A');
    EXPECT_EQ(image[1], 0x1F);
    EXPECT_EQ(image[2], 'B');
    EXPECT_EQ(image[3], 0x0E);
    EXPECT_EQ(image[160], 'C');
    EXPECT_EQ(image[161], 0x70);
    EXPECT_EQ(image[3998], 'Z');
    EXPECT_EQ(image[3999], 0x4E);
    // Outside the screen nothing is written and a zero cell is read.
    screen.put(0, 1, {'X', 1});
    screen.put(81, 1, {'X', 1});
    screen.put(1, 26, {'X', 1});
    EXPECT_EQ(screen.at(0, 1), Cell{});
    EXPECT_EQ(screen.at(81, 25), Cell{});
    // text() takes the row first, then the first and last column, both included; put() and at()
    // take the column first.
    EXPECT_EQ(screen.text(1, 1, 2), "AB");
}

TEST(ScreenBuffer, ShortLoadLeavesZeros) {
    ScreenBuffer screen;
    // The buffer is filled beforehand so that the zeros below can only come from load(), which
    // clears what its four bytes do not cover.
    screen.fill({'x', 7});
    const std::uint8_t bytes[] = {'H', 0x1F, 'i', 0x1F};
    screen.load(bytes);
    EXPECT_EQ(screen.at(1, 1), (Cell{'H', 0x1F}));
    EXPECT_EQ(screen.at(2, 1), (Cell{'i', 0x1F}));
    EXPECT_EQ(screen.at(3, 1), Cell{});
    EXPECT_EQ(screen.at(80, 25), Cell{});
}

TEST(ScreenBuffer, DumpsShowGlyphsAndAttributes) {
    ScreenBuffer screen;
    screen.fill({' ', 0x07});
    screen.put(1, 1, {0xC9, 0x1F});
    screen.put(2, 1, {0xCD, 0x1E});
    const std::string chars = dump_chars(screen);
    // Six bytes are two glyphs, because each of these box characters takes three bytes in UTF-8.
    EXPECT_EQ(chars.substr(0, 6), "╔═");
    EXPECT_EQ(std::count(chars.begin(), chars.end(), '\n'), 25);
    const std::string attrs = dump_attrs(screen);
    EXPECT_EQ(attrs.substr(0, 6), "1F1E07");
    // Each cell is two hex digits, so the first row ends after 80 * 2 = 160 characters.
    EXPECT_EQ(attrs.find('\n'), 160u);
}

class ConsoleTest : public ::testing::Test {
protected:
    ScriptedBackend backend;
    Desqview dv;
    // Must stay below backend and dv: members are built in declaration order, and con is built
    // from both.
    Console con{backend, dv};
};

TEST_F(ConsoleTest, WritesAtTheCursorInTheCurrentColours) {
    con.textcolor(15);
    con.textbackground(1);
    // Background 1 goes in the high four bits and foreground 15 in the low four: 1 * 16 + 15 =
    // 0x1F.
    EXPECT_EQ(con.attr(), 0x1F);
    con.gotoxy(10, 3);
    con.cputs("Hi");
    con.cprintf("%03d|%-4s|", 7, "ab");
    EXPECT_EQ(con.screen().text(3, 10, 20), "Hi007|ab  |");
    EXPECT_EQ(con.screen().at(10, 3).attr, 0x1F);
    // "Hi" and the nine formatted characters fill columns 10 to 20, which leaves the cursor on 21.
    EXPECT_EQ(con.wherex(), 21);
    EXPECT_EQ(con.wherey(), 3);
    con.textattr(0x4E);
    con.putch(0x06);  // a control code is a glyph, not an action
    EXPECT_EQ(con.screen().at(21, 3), (Cell{0x06, 0x4E}));
}

TEST_F(ConsoleTest, OutputWrapsAndNeverScrolls) {
    con.textattr(0x07);
    con.gotoxy(79, 1);
    con.cputs("abc");
    EXPECT_EQ(con.screen().text(1, 79, 80), "ab");
    EXPECT_EQ(con.screen().at(1, 2).ch, 'c');
    con.gotoxy(79, 25);
    con.cputs("xyz");  // the last cell is written again; the screen does not move
    // x goes to column 79 and y to column 80, then z replaces y because the cursor cannot go past
    // the last cell.
    EXPECT_EQ(con.screen().text(25, 79, 80), "xz");
    EXPECT_EQ(con.screen().at(1, 2).ch, 'c');
    EXPECT_EQ(con.wherex(), 80);
    EXPECT_EQ(con.wherey(), 25);
    con.gotoxy(5, 10);
    con.cputs("a\r\nb");
    EXPECT_EQ(con.screen().at(5, 10).ch, 'a');
    // The carriage return goes to column 1 and the line feed down one row; a line feed alone would
    // have kept the column.
    EXPECT_EQ(con.screen().at(1, 11).ch, 'b');
    con.gotoxy(0, 99);  // clamped
    EXPECT_EQ(con.wherex(), 1);
    EXPECT_EQ(con.wherey(), 25);
}

TEST_F(ConsoleTest, ClearToEndOfLineAndClearScreen) {
    con.textattr(0x1F);
    con.gotoxy(1, 4);
    con.cputs("abcdef");
    con.textattr(0x07);
    con.gotoxy(3, 4);
    con.clreol();
    EXPECT_EQ(con.screen().at(2, 4), (Cell{'b', 0x1F}));
    // The cleared cells start at the cursor's own column, run through column 80 and take the
    // current attribute, not the old one.
    EXPECT_EQ(con.screen().at(3, 4), (Cell{' ', 0x07}));
    EXPECT_EQ(con.screen().at(80, 4), (Cell{' ', 0x07}));
    EXPECT_EQ(con.wherex(), 3);
    con.textattr(0x70);
    con.clrscr();
    EXPECT_EQ(con.screen().at(2, 4), (Cell{' ', 0x70}));
    EXPECT_EQ(con.screen().at(80, 25), (Cell{' ', 0x70}));
    EXPECT_EQ(con.wherex(), 1);
    EXPECT_EQ(con.wherey(), 1);
}

TEST_F(ConsoleTest, SaveAndRestoreTheWholeScreen) {
    con.textattr(0x1E);
    con.gotoxy(40, 12);
    con.cputs("keep me");
    const ScreenImage saved = con.get_image();
    con.textattr(0x07);
    con.clrscr();
    con.cputs("sub-screen");
    con.put_image(saved);
    EXPECT_EQ(con.screen().text(12, 40, 46), "keep me");
    // This cell was still zero when the image was taken, so the restore must also remove the "s"
    // of "sub-screen".
    EXPECT_EQ(con.screen().at(1, 1), Cell{});
    EXPECT_EQ(con.get_image(), saved);
}

TEST_F(ConsoleTest, RefreshSendsOnlyChangedCellsAndTheCursor) {
    con.refresh();
    EXPECT_EQ(backend.cells_drawn(), 80 * 25);  // the first update sends everything
    con.gotoxy(5, 6);
    con.textattr(0x1F);
    con.cputs("ab");
    con.set_cursor(CursorShape::Solid);
    con.refresh();
    // Two more cells, although refresh() looks at the whole screen: cells equal to what was last
    // sent are skipped.
    EXPECT_EQ(backend.cells_drawn(), 80 * 25 + 2);
    EXPECT_EQ(backend.drawn().text(6, 5, 6), "ab");
    EXPECT_EQ(backend.drawn().at(5, 6).attr, 0x1F);
    EXPECT_EQ(backend.cursor_x(), 7);
    EXPECT_EQ(backend.cursor_y(), 6);
    EXPECT_EQ(backend.cursor_shape(), CursorShape::Solid);
    con.refresh();  // nothing changed
    EXPECT_EQ(backend.cells_drawn(), 80 * 25 + 2);
    EXPECT_EQ(backend.drawn(), con.screen());
}

TEST_F(ConsoleTest, KeysAndPushBack) {
    backend.key('a').ext(scan::kF1);
    EXPECT_FALSE(con.kbhit());  // nothing has arrived before the program waits
    EXPECT_EQ(con.getch(), 'a');
    // An extended key takes two getch() calls, first 0 and then the scan code.
    EXPECT_EQ(con.getch(), 0);
    EXPECT_EQ(con.getch(), scan::kF1);
    con.ungetch('7');
    EXPECT_TRUE(con.kbhit());
    EXPECT_EQ(con.getch(), '7');
    EXPECT_FALSE(con.kbhit());
    EXPECT_THROW(con.getch(), ScriptExhausted);
}

}  // namespace
}  // namespace marl
