// A back end for tests: input comes from a script, the screen is the console's own buffer (read
// it through Console::screen()), and the last cursor sent is kept for the test to read.
//
// The script is a list of moments; each moment holds one or more events that arrive together.
// A moment arrives when the program blocks waiting for input (as a person acts only while the
// program waits); the first of its events answers that wait and the others are then available
// to non-blocking polls too. push(e) makes a moment of its own, push_together({...}) one moment
// of several events, so a test can set up "a key is waiting and a press is pending" exactly. A blocking wait with the script used up throws ScriptExhausted,
// so a test never hangs.
#pragma once

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "shared/console/backend.h"

namespace marl {

struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("input script used up") {}
};

class ScriptedBackend final : public Backend {
public:
    ScriptedBackend() = default;
    explicit ScriptedBackend(std::initializer_list<InputEvent> events);

    ScriptedBackend& push(InputEvent event);
    ScriptedBackend& push_together(std::initializer_list<InputEvent> events);
    // Convenience: each byte of `text` as an ordinary key, one moment each.
    ScriptedBackend& type(std::string_view text);
    ScriptedBackend& key(std::uint8_t ch) { return push(Key::ch(ch)); }
    ScriptedBackend& ext(std::uint8_t scan_code) { return push(Key::ext(scan_code)); }
    ScriptedBackend& press(MouseButton button, int x, int y) { return push(MousePress{button, x, y}); }

    bool exhausted() const { return current_.empty() && moments_.empty(); }
    std::size_t remaining() const;

    std::optional<InputEvent> wait_input(std::optional<std::chrono::milliseconds> timeout) override;
    void draw_cell(int x, int y, Cell cell) override;
    void set_cursor(int x, int y, CursorShape shape) override;
    void present() override { ++presents_; }
    bool has_mouse() const override { return mouse_; }

    void set_has_mouse(bool present) { mouse_ = present; }
    // What was last sent: the cells (a mirror of the console buffer after refresh) and cursor.
    const ScreenBuffer& drawn() const { return drawn_; }
    int cursor_x() const { return cursor_x_; }
    int cursor_y() const { return cursor_y_; }
    CursorShape cursor_shape() const { return cursor_shape_; }
    int presents() const { return presents_; }
    int cells_drawn() const { return cells_drawn_; }
    // Number of blocking waits made so far (each would have slept on a terminal).
    int blocking_waits() const { return blocking_waits_; }

private:
    std::deque<std::vector<InputEvent>> moments_;
    std::deque<InputEvent> current_;
    bool mouse_ = true;
    ScreenBuffer drawn_;
    int cursor_x_ = 1;
    int cursor_y_ = 1;
    CursorShape cursor_shape_ = CursorShape::Normal;
    int presents_ = 0;
    int cells_drawn_ = 0;
    int blocking_waits_ = 0;
};

}  // namespace marl
