/*
 * Keeps a text screen in memory and turns back-end events into key bytes and mouse presses. Output
 * changes only screen_; refresh compares it with shown_, the copy last sent, and passes on the
 * cells that differ. kbhit and getch refresh first, so a program that waits for input has its
 * latest output on display. pump sorts what arrives: keys go into keys_, presses to the mouse
 * driver, and getmk merges both into mk_input. Presses are reported only while mouse is 1, which
 * mouse_start decides.
 */
#include "shared/console/console.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace marl {

Console::Console(Backend& backend, Desqview& desqview)
    : backend_(backend), desqview_(desqview), mouse_driver_(backend.has_mouse()) {}

void Console::gotoxy(int x, int y) {
    cur_x_ = std::clamp(x, 1, kScreenCols);
    cur_y_ = std::clamp(y, 1, kScreenRows);
}

void Console::textcolor(int color) {
    attr_ = static_cast<std::uint8_t>((attr_ & 0xF0) | (color & 0x0F));
}

// The background is the high half of the attribute and the text colour the low half, so each
// setter keeps the other's bits.
void Console::textbackground(int color) {
    attr_ = static_cast<std::uint8_t>((attr_ & 0x0F) | ((color & 0x0F) << 4));
}

// Nothing scrolls: in the last cell of the last row the cursor stays put, and the next character
// overwrites that cell.
void Console::advance_cursor() {
    if (cur_x_ < kScreenCols) {
        ++cur_x_;
    } else if (cur_y_ < kScreenRows) {
        cur_x_ = 1;
        ++cur_y_;
    }
}

// A line feed keeps the column, so starting a new line takes both '\r' and '\n'.
void Console::putch(std::uint8_t ch) {
    if (ch == '\r') {
        cur_x_ = 1;
    } else if (ch == '\n') {
        cur_y_ = std::min(cur_y_ + 1, kScreenRows);
    } else {
        screen_.put(cur_x_, cur_y_, {ch, attr_});
        advance_cursor();
    }
}

void Console::cputs(std::string_view text) {
    for (char c : text) putch(static_cast<std::uint8_t>(c));
}

void Console::cprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vcprintf(format, args);
    va_end(args);
}

void Console::vcprintf(const char* format, va_list args) {
    // Measuring the text uses up an argument list, so it works on a copy and leaves args for the
    // real formatting.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return;
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    cputs(std::string_view(text.data(), static_cast<std::size_t>(length)));
}

void Console::clreol() {
    for (int x = cur_x_; x <= kScreenCols; ++x) screen_.put(x, cur_y_, {' ', attr_});
}

void Console::clrscr() {
    screen_.fill({' ', attr_});
    gotoxy(1, 1);
}

// An extended key is queued as two bytes, 0 and then its code. True means that something arrived,
// not that a key did, so callers look at keys_ themselves.
bool Console::pump(std::optional<std::chrono::milliseconds> timeout) {
    std::optional<InputEvent> event = backend_.wait_input(timeout);
    if (!event) return false;
    if (const Key* key = std::get_if<Key>(&*event)) {
        if (key->extended) keys_.push_back(0);
        keys_.push_back(key->code);
    } else {
        const MousePress& press = std::get<MousePress>(*event);
        mouse_driver_.record_press(press.button, press.x, press.y);
    }
    return true;
}

bool Console::kbhit() {
    refresh();
    if (pushed_back_ || !keys_.empty()) return true;
    // Take what has already arrived: presses go to the mouse driver on the way to a key.
    while (pump(std::chrono::milliseconds{0})) {
        if (!keys_.empty()) return true;
    }
    return false;
}

// A pushed-back byte is returned before queued ones. Mouse presses that arrive during the wait are
// recorded but do not end it.
std::uint8_t Console::getch() {
    refresh();
    if (pushed_back_) {
        const std::uint8_t ch = *pushed_back_;
        pushed_back_.reset();
        return ch;
    }
    while (keys_.empty()) pump(std::nullopt);
    const std::uint8_t ch = keys_.front();
    keys_.pop_front();
    return ch;
}

// There is room for one byte; a second call before getch replaces the first.
void Console::ungetch(std::uint8_t ch) { pushed_back_ = ch; }

void Console::refresh() {
    const bool full = !shown_valid_ || backend_.needs_full_redraw();
    for (int y = 1; y <= kScreenRows; ++y) {
        for (int x = 1; x <= kScreenCols; ++x) {
            const Cell cell = screen_.at(x, y);
            if (full || cell != shown_.at(x, y)) backend_.draw_cell(x, y, cell);
        }
    }
    backend_.set_cursor(cur_x_, cur_y_, shape_);
    backend_.present();
    shown_ = screen_;
    shown_valid_ = true;
}

void Console::mouse_start() {
    mouse_driver_.call(0x20);
    mouse = mouse_driver_.call(0x21) == 0xFFFF ? 1 : 0;
}

void Console::point(std::uint16_t tdo) {
    if (mouse == 1) mouse_driver_.call(tdo);
}

// Each pass tests the keyboard, then (with a mouse) the left button, then the right one, then
// asks whether the multitasker runs and gives up the time slice if so. Where the DOS program
// polled again at once, keeping the processor busy, this one blocks on the back end until
// something arrives, so a waiting program uses no processor time; the order of the tests, and
// so which event is reported first, is unchanged.
void Console::getmk() {
    bool found = false;
    while (!found) {
        if (kbhit()) {
            const std::uint8_t code = getch();
            if (code == 0) {
                mk_input.intype = kInExtendedKey;
                // pump queued this byte together with the 0, so there is no further wait.
                mk_input.key = getch();
            } else {
                mk_input.intype = kInOrdinaryKey;
                mk_input.key = code;
            }
            mk_input.x = 0;
            mk_input.y = 0;
            mk_input.lb = 0;
            mk_input.rb = 0;
            found = true;
        } else if (mouse == 1) {
            // The break leaves the right button unasked until a later call, as one call reports
            // one event.
            for (MouseButton button : {MouseButton::Left, MouseButton::Right}) {
                const MousePressInfo info = mouse_driver_.press_info(button);
                if (info.count == 0) continue;
                // The driver counts eight units to a cell from 0, so 624 / 8 + 1 is column 79.
                mk_input.x = static_cast<std::int16_t>(info.x / 8 + 1);
                mk_input.y = static_cast<std::int16_t>(info.y / 8 + 1);
                mk_input.lb = button == MouseButton::Left ? 1 : 0;
                mk_input.rb = button == MouseButton::Right ? 1 : 0;
                mk_input.intype = kInMousePress;
                mk_input.key = 0;
                found = true;
                break;
            }
        }
        if (desqview_.dv_get_version() != 0) desqview_.dv_pause();
        // The event is only stored here; the next pass finds it through the same tests.
        if (!found) pump(std::nullopt);
    }
}

}  // namespace marl
