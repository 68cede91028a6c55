// The conio-like console over an 80 x 25 screen buffer and a back end, with the input wait getmk,
// the mouse driver emulation and the editors' shared insert flag: the console context of one
// full-screen program. Writes change only the buffer; the buffer is sent to the back end (changed
// cells only) by refresh(), which every input wait calls first, so callers never need to.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "shared/console/backend.h"
#include "shared/console/mk_input.h"
#include "shared/console/mouse_driver.h"
#include "shared/console/screen_buffer.h"
#include "shared/dos/desqview.h"

namespace marl {

class Console {
public:
    Console(Backend& backend, Desqview& desqview);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Cursor position, 1-based; values outside the screen are clamped to it.
    void gotoxy(int x, int y);
    int wherex() const { return cur_x_; }
    int wherey() const { return cur_y_; }

    // Colours: 0-15 foreground, 0-15 background; or the whole attribute.
    void textcolor(int color);
    void textbackground(int color);
    void textattr(std::uint8_t attr) { attr_ = attr; }
    std::uint8_t attr() const { return attr_; }

    // Output at the cursor in the current colours. '\r' goes to column 1, '\n' one row down;
    // every other byte is a code page 437 glyph. Past column 80 the cursor wraps to the next row;
    // past the last cell it stays at (80, 25) and the screen does not scroll.
    void putch(std::uint8_t ch);
    void cputs(std::string_view text);
    void cprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void vcprintf(const char* format, va_list args);
    // Clears from the cursor to the end of its row in the current colours; the cursor stays.
    void clreol();
    // Clears the whole screen in the current colours; the cursor goes to (1, 1).
    void clrscr();

    // Whole-screen copy in the image layout.
    void put_image(const ScreenImage& image) { screen_.load(image); }
    ScreenImage get_image() const { return screen_.image(); }

    void set_cursor(CursorShape shape) { shape_ = shape; }
    CursorShape cursor_shape() const { return shape_; }

    // Keyboard. kbhit: a key is waiting (never blocks). getch: the next code, blocking; an
    // extended key reads as 0, then its scan code. ungetch: the next kbhit is true and the next
    // getch returns `ch` (one character; a second push-back replaces the first).
    bool kbhit();
    std::uint8_t getch();
    void ungetch(std::uint8_t ch);

    // Sends the changed cells and the cursor to the back end.
    void refresh();

    // Mouse. mouse_start(): functions 20h then 21h; `mouse` is 1 when the reset gave 0xFFFF.
    // point(tdo): the driver call with AX = tdo, made only when `mouse` is 1.
    void mouse_start();
    void point(std::uint16_t tdo);
    void hide_pointer() { point(2); }
    void show_pointer() { point(1); }

    // Waits for one key press or mouse button press and describes it in mk_input (see .cpp for
    // the order of the tests). Blocks on the back end while nothing is pending.
    void getmk();

    MK_INPUT mk_input;
    std::uint8_t mouse = 0;   // 1 when the mouse driver passed the start-up test
    std::uint8_t ins = 0;     // line editors' insert mode, shared by every field; 0 overwrite

    ScreenBuffer& screen() { return screen_; }
    const ScreenBuffer& screen() const { return screen_; }
    MouseDriver& mouse_driver() { return mouse_driver_; }
    Desqview& desqview() { return desqview_; }
    Backend& backend() { return backend_; }

private:
    // Takes one event from the back end (waiting as `timeout` says); keys go to the key queue,
    // presses to the mouse driver. False when none came.
    bool pump(std::optional<std::chrono::milliseconds> timeout);
    void advance_cursor();

    Backend& backend_;
    Desqview& desqview_;
    MouseDriver mouse_driver_;
    ScreenBuffer screen_;
    ScreenBuffer shown_;        // what the back end shows
    bool shown_valid_ = false;  // false until the first full update
    int cur_x_ = 1;
    int cur_y_ = 1;
    std::uint8_t attr_ = 0x07;
    CursorShape shape_ = CursorShape::Normal;
    std::deque<std::uint8_t> keys_;  // codes waiting to be read (an extended key as 0, scan)
    std::optional<std::uint8_t> pushed_back_;  // ungetch: read before keys_
};

}  // namespace marl
