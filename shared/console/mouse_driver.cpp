#include "shared/console/mouse_driver.h"

#include <algorithm>

namespace marl {

void MouseDriver::show() {
    // The driver's counter never goes above 0: extra shows do not need extra hides.
    if (visibility_ < 0) ++visibility_;
}

void MouseDriver::hide() { --visibility_; }

MousePressInfo MouseDriver::press_info(MouseButton button) {
    MousePressInfo& b = buttons_[static_cast<std::size_t>(button)];
    const MousePressInfo info = b;
    b.count = 0;  // the position of the last press stays, as the driver keeps it
    return info;
}

std::uint16_t MouseDriver::reset() {
    if (!available_) return 0;
    visibility_ = -1;
    buttons_ = {};
    return 0xFFFF;
}

std::uint16_t MouseDriver::call(std::uint16_t function) {
    switch (function) {
        case 0x01: show(); return function;
        case 0x02: hide(); return function;
        case 0x20: enable(); return function;
        case 0x21: return reset();
        default: return function;  // other functions leave AX as it was
    }
}

void MouseDriver::record_press(MouseButton button, int x, int y) {
    if (!available_) return;
    MousePressInfo& b = buttons_[static_cast<std::size_t>(button)];
    if (b.count < 0xFFFF) ++b.count;
    b.x = static_cast<std::uint16_t>((std::clamp(x, 1, 80) - 1) * 8);
    b.y = static_cast<std::uint16_t>((std::clamp(y, 1, 25) - 1) * 8);
}

}  // namespace marl
