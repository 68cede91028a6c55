// What the console needs from a display and input device. The console keeps its own screen
// buffer; the back end receives only the cells that changed since the last update.
#pragma once

#include <chrono>
#include <optional>

#include "shared/console/input_event.h"
#include "shared/console/screen_buffer.h"

namespace marl {

enum class CursorShape { None, Normal, Solid };

class Backend {
public:
    virtual ~Backend() = default;

    // The next input event. `timeout` 0: only what has already arrived; nullopt: block until
    // something arrives (an idle program then uses no processor time). Nullopt when none came.
    virtual std::optional<InputEvent> wait_input(std::optional<std::chrono::milliseconds> timeout) = 0;

    // One update: cells that changed (1-based positions), then the cursor, then present().
    virtual void draw_cell(int x, int y, Cell cell) = 0;
    virtual void set_cursor(int x, int y, CursorShape shape) = 0;
    virtual void present() = 0;
    // True when the back end lost what it showed (a resize): the console then sends every cell.
    virtual bool needs_full_redraw() { return false; }
    // Whether the device reports mouse presses (the mouse driver's reset answers from this).
    virtual bool has_mouse() const { return true; }
};

}  // namespace marl
