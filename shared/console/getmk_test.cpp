/*
 * Feeds scripted keys and mouse presses to a Console and checks what getmk reports in mk_input,
 * then tests the mouse driver emulation by itself. The order of reporting matters most: a waiting
 * key comes before a pending press, and the left button before the right. Many tests end by
 * expecting ScriptExhausted, which shows that no further event was left over.
 */
#include <gtest/gtest.h>

#include "shared/console/console.h"
#include "shared/console/editors.h"
#include "shared/console/scripted_backend.h"

namespace marl {
namespace {

MK_INPUT key_event(std::int16_t intype, std::uint8_t key) {
    MK_INPUT e;
    e.intype = intype;
    e.key = key;
    return e;
}

// Positions are screen cells counted from 1, as getmk reports them, and not the driver's own units
// of eight.
MK_INPUT press_event(MouseButton button, int x, int y) {
    MK_INPUT e;
    e.intype = kInMousePress;
    e.x = static_cast<std::int16_t>(x);
    e.y = static_cast<std::int16_t>(y);
    e.lb = button == MouseButton::Left ? 1 : 0;
    e.rb = button == MouseButton::Right ? 1 : 0;
    return e;
}

class GetmkTest : public ::testing::Test {
protected:
    ScriptedBackend backend;
    Desqview dv;
    Console con{backend, dv};

    void SetUp() override { con.mouse_start(); }

    // One wait as a caller makes it: clear the record, wait, hand back what came.
    MK_INPUT next() {
        // getmk does not write every field, so without this a value from an earlier wait could
        // remain and upset the comparison.
        con.mk_input = MK_INPUT{};
        con.getmk();
        return con.mk_input;
    }
};

TEST_F(GetmkTest, MouseStartTestFindsTheDriver) {
    EXPECT_EQ(con.mouse, 1);
    ScriptedBackend no_mouse;
    no_mouse.set_has_mouse(false);
    Console other(no_mouse, dv);
    other.mouse_start();
    EXPECT_EQ(other.mouse, 0);
}

TEST_F(GetmkTest, KeysOrdinaryAndExtended) {
    backend.key('a').key(27).key(13).ext(scan::kF1).ext(scan::kDel);
    EXPECT_EQ(next(), key_event(kInOrdinaryKey, 'a'));
    EXPECT_EQ(next(), key_event(kInOrdinaryKey, 27));
    EXPECT_EQ(next(), key_event(kInOrdinaryKey, 13));
    // The literal codes also pin the values of scan::kF1 and scan::kDel. The 0 that precedes an
    // extended key's scan code must not show up as an event of its own.
    EXPECT_EQ(next(), key_event(kInExtendedKey, 0x3B));
    EXPECT_EQ(next(), key_event(kInExtendedKey, 0x53));
    EXPECT_THROW(next(), ScriptExhausted);
}

TEST_F(GetmkTest, WaitingKeyComesBeforePendingPress) {
    // In either order of arrival, the keyboard is tested first.
    backend.push_together({MousePress{MouseButton::Left, 5, 6}, Key::ch('x')});
    backend.push_together({Key::ext(scan::kF4), MousePress{MouseButton::Right, 7, 8}});
    EXPECT_EQ(next(), key_event(kInOrdinaryKey, 'x'));
    EXPECT_EQ(next(), press_event(MouseButton::Left, 5, 6));
    EXPECT_EQ(next(), key_event(kInExtendedKey, scan::kF4));
    EXPECT_EQ(next(), press_event(MouseButton::Right, 7, 8));
    EXPECT_THROW(next(), ScriptExhausted);
}

TEST_F(GetmkTest, LeftButtonBeforeRight) {
    // Both presses have to be pending at once, or getmk would just return the first to arrive. The
    // right button leads the batch and still comes out second.
    backend.push_together({MousePress{MouseButton::Right, 3, 3}, MousePress{MouseButton::Left, 9, 9}});
    EXPECT_EQ(next(), press_event(MouseButton::Left, 9, 9));
    EXPECT_EQ(next(), press_event(MouseButton::Right, 3, 3));
    EXPECT_THROW(next(), ScriptExhausted);
}

TEST_F(GetmkTest, CornersAndRepeatedPressesReportedOnceAtTheLastPosition) {
    backend.press(MouseButton::Left, 1, 1);
    // Two presses of one button before a query become one event at the later position, (80, 25);
    // (40, 12) is lost.
    backend.push_together({MousePress{MouseButton::Left, 40, 12}, MousePress{MouseButton::Left, 80, 25}});
    EXPECT_EQ(next(), press_event(MouseButton::Left, 1, 1));
    EXPECT_EQ(next(), press_event(MouseButton::Left, 80, 25));
    EXPECT_THROW(next(), ScriptExhausted);
}

TEST_F(GetmkTest, PressesDuringAnEditorAreReportedAfterwardsOnce) {
    // The editor reads only the keys, and the driver records both presses meanwhile. The getmk
    // after Enter therefore reports one press, at the second position.
    backend.key('a').press(MouseButton::Left, 10, 10).key('b').press(MouseButton::Left, 20, 3).key(13);
    EXPECT_EQ(editstring(con, 14, 1, 5, 5, 10, 10, ""), "ab");
    EXPECT_EQ(next(), press_event(MouseButton::Left, 20, 3));
    EXPECT_THROW(next(), ScriptExhausted);
}

TEST_F(GetmkTest, CentreButtonFieldIsLeftAsTheCallerSetIt) {
    backend.press(MouseButton::Left, 2, 2).key('k');
    con.mk_input = MK_INPUT{};
    // Any value other than zero would do as a marker. getmk is called directly here because next()
    // would clear it.
    con.mk_input.cb = 5;
    con.getmk();
    EXPECT_EQ(con.mk_input.cb, 5);
    EXPECT_EQ(con.mk_input.lb, 1);
    con.getmk();  // a key after a press clears lb and the position
    EXPECT_EQ(con.mk_input.cb, 5);
    EXPECT_EQ(con.mk_input.lb, 0);
    EXPECT_EQ(con.mk_input.x, 0);
    EXPECT_EQ(con.mk_input.intype, kInOrdinaryKey);
}

TEST_F(GetmkTest, WithoutAMouseOnlyKeysAreReported) {
    ScriptedBackend no_mouse;
    no_mouse.set_has_mouse(false);
    // The press is dropped because there is no mouse, so the wait goes on to the 'q'.
    no_mouse.press(MouseButton::Left, 4, 4).key('q');
    Console keyboard_only(no_mouse, dv);
    keyboard_only.mouse_start();
    keyboard_only.getmk();
    EXPECT_EQ(keyboard_only.mk_input, key_event(kInOrdinaryKey, 'q'));
    EXPECT_EQ(keyboard_only.mouse_driver().visibility(), -1);
    keyboard_only.point(1);  // no mouse: no driver call
    EXPECT_EQ(keyboard_only.mouse_driver().visibility(), -1);
}

TEST_F(GetmkTest, PushedBackCharacterIsTheNextEvent) {
    backend.key('z');
    // 'z' is already in the script, but a pushed-back character is read ahead of it.
    con.ungetch('4');
    EXPECT_EQ(next(), key_event(kInOrdinaryKey, '4'));
    EXPECT_EQ(next(), key_event(kInOrdinaryKey, 'z'));
}

TEST_F(GetmkTest, WaitsBlockOncePerEventAndShowTheScreenFirst) {
    con.gotoxy(3, 4);
    // This changes only the console's buffer. The text reaches the back end when getmk refreshes
    // before its first wait.
    con.cputs("menu");
    backend.key('1').key('2');
    next();
    next();
    EXPECT_EQ(backend.blocking_waits(), 2);
    EXPECT_EQ(backend.drawn().text(4, 3, 6), "menu");
}

TEST(MouseDriver, PressCountsResetOnQueryAndPositionsAreInUnitsOfEight) {
    MouseDriver driver;
    EXPECT_EQ(driver.call(0x21), 0xFFFF);
    driver.record_press(MouseButton::Left, 3, 2);
    driver.record_press(MouseButton::Left, 80, 25);
    driver.record_press(MouseButton::Right, 1, 1);
    const MousePressInfo left = driver.press_info(MouseButton::Left);
    EXPECT_EQ(left.count, 2);
    // The driver counts from 0 in steps of 8, so column 80 becomes (80 - 1) * 8 = 632 and row 25
    // becomes (25 - 1) * 8 = 192.
    EXPECT_EQ(left.x, 79 * 8);
    EXPECT_EQ(left.y, 24 * 8);
    const MousePressInfo again = driver.press_info(MouseButton::Left);
    EXPECT_EQ(again.count, 0);
    EXPECT_EQ(again.x, 79 * 8);  // the last position stays
    EXPECT_EQ(driver.press_info(MouseButton::Right).count, 1);
    EXPECT_EQ(driver.press_info(MouseButton::Right).count, 0);
}

TEST(MouseDriver, PointerCounterAndReset) {
    MouseDriver driver;
    driver.call(0x20);
    EXPECT_TRUE(driver.enabled());
    EXPECT_FALSE(driver.pointer_visible());
    driver.call(0x01);
    // If shows added up, the single hide below would not be enough to make the pointer invisible.
    driver.call(0x01);  // never above visible
    EXPECT_TRUE(driver.pointer_visible());
    driver.call(0x02);
    EXPECT_FALSE(driver.pointer_visible());
    driver.call(0x01);
    EXPECT_TRUE(driver.pointer_visible());
    // Recorded so that the reset has a count to clear; the query after it must give 0.
    driver.record_press(MouseButton::Left, 5, 5);
    EXPECT_EQ(driver.reset(), 0xFFFF);
    EXPECT_FALSE(driver.pointer_visible());
    EXPECT_EQ(driver.press_info(MouseButton::Left).count, 0);

    // Built without a mouse, the driver answers a reset with 0 and ignores presses.
    MouseDriver absent(false);
    EXPECT_EQ(absent.reset(), 0);
    absent.record_press(MouseButton::Left, 5, 5);
    EXPECT_EQ(absent.press_info(MouseButton::Left).count, 0);
}

}  // namespace
}  // namespace marl
