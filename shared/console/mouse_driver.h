// An emulation of the INT 33h mouse driver's calls that the programs make: 01h show pointer,
// 02h hide pointer, 05h button press information, 20h enable, 21h software reset. The back end
// reports presses with record_press(); the driver counts them per button and keeps the position
// of the last one, until a function 05h query for that button reports and resets them. So a
// press made while nobody asks is reported later, once.
#pragma once

#include <array>
#include <cstdint>

#include "shared/console/input_event.h"

namespace marl {

struct MousePressInfo {
    std::uint16_t count = 0;  // presses since the last query of this button (BX)
    std::uint16_t x = 0;      // horizontal position of the last press, 8 units per column (CX)
    std::uint16_t y = 0;      // vertical position of the last press, 8 units per row (DX)
};

class MouseDriver {
public:
    // `available`: whether a pointing device is present (the terminal reports mouse events).
    explicit MouseDriver(bool available = true) : available_(available) {}

    void show();                    // 01h: pointer visibility counter up (visible at 0)
    void hide();                    // 02h: counter down
    MousePressInfo press_info(MouseButton button);  // 05h: report, then reset the count
    void enable() { enabled_ = true; }              // 20h
    std::uint16_t reset();          // 21h: 0xFFFF when available (and clears state), else 0
    // The INT 33h call by function number, as the programs' `point` makes it; returns AX.
    std::uint16_t call(std::uint16_t function);

    // A press at text cell (x, y), 1-based. Ignored when no device is available.
    void record_press(MouseButton button, int x, int y);

    bool pointer_visible() const { return visibility_ >= 0; }
    int visibility() const { return visibility_; }
    bool enabled() const { return enabled_; }

private:
    bool available_;
    bool enabled_ = false;
    int visibility_ = -1;  // the driver starts with the pointer hidden
    std::array<MousePressInfo, 2> buttons_{};
};

}  // namespace marl
