// Input events, typed: a key (ordinary character or extended key with its PC scan code) or a
// mouse button press at a text cell.
#pragma once

#include <cstdint>
#include <variant>

namespace marl {

// PC scan codes of the extended keys the programs act on.
namespace scan {
inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kF2 = 0x3C;
inline constexpr std::uint8_t kF3 = 0x3D;
inline constexpr std::uint8_t kF4 = 0x3E;
inline constexpr std::uint8_t kF5 = 0x3F;
inline constexpr std::uint8_t kF6 = 0x40;
inline constexpr std::uint8_t kF7 = 0x41;
inline constexpr std::uint8_t kF8 = 0x42;
inline constexpr std::uint8_t kF9 = 0x43;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
}  // namespace scan

// Ordinary keys by character code.
inline constexpr std::uint8_t kKeyBackspace = 8;
inline constexpr std::uint8_t kKeyTab = 9;
inline constexpr std::uint8_t kKeyEnter = 13;
inline constexpr std::uint8_t kKeyEsc = 27;

struct Key {
    bool extended = false;  // true: `code` is a scan code (the key read gives 0 first)
    std::uint8_t code = 0;
    static Key ch(std::uint8_t c) { return Key{false, c}; }
    static Key ext(std::uint8_t scan_code) { return Key{true, scan_code}; }
    friend bool operator==(const Key&, const Key&) = default;
};

enum class MouseButton : std::uint8_t { Left = 0, Right = 1 };

// A press (never a release) at text column x 1-80, row y 1-25.
struct MousePress {
    MouseButton button = MouseButton::Left;
    int x = 1;
    int y = 1;
    friend bool operator==(const MousePress&, const MousePress&) = default;
};

using InputEvent = std::variant<Key, MousePress>;

}  // namespace marl
