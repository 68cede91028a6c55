// The input event record that getmk fills.
#pragma once

#include <cstdint>

namespace marl {

struct MK_INPUT {
    std::int16_t intype = 0;  // 0 ordinary key, 1 extended key, 2 mouse button press
    std::int16_t x = 0;       // press: text column 1-80; keys: 0
    std::int16_t y = 0;       // press: text row 1-25; keys: 0
    std::uint8_t key = 0;     // kind 0: character code; kind 1: scan code; kind 2: 0
    std::uint8_t lb = 0;      // 1: a press of the left button
    std::uint8_t cb = 0;      // centre button: never written by getmk
    std::uint8_t rb = 0;      // 1: a press of the right button
    friend bool operator==(const MK_INPUT&, const MK_INPUT&) = default;
};

inline constexpr std::int16_t kInOrdinaryKey = 0;
inline constexpr std::int16_t kInExtendedKey = 1;
inline constexpr std::int16_t kInMousePress = 2;

}  // namespace marl
