// The 80 x 25 text screen: one code page 437 character and one PC colour attribute per cell,
// stored exactly as a screen-image file holds an image (rows top to bottom, cells left to right,
// character byte then attribute byte), so saving and restoring the screen is a 4000-byte copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace marl {

inline constexpr int kScreenCols = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kScreenImageSize = 2 * kScreenCols * kScreenRows;  // 4000

// One whole screen in the image layout.
using ScreenImage = std::array<std::uint8_t, kScreenImageSize>;

// The attribute: low four bits the foreground colour, high four bits the background colour.
constexpr std::uint8_t make_attr(int foreground, int background) {
    return static_cast<std::uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

struct Cell {
    std::uint8_t ch = 0;
    std::uint8_t attr = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenBuffer {
public:
    ScreenBuffer() { image_.fill(0); }

    // Positions are 1-based: (1, 1) top left, (80, 25) bottom right. Out-of-range positions
    // read as a zero cell and are not written.
    static bool in_range(int x, int y) { return x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenRows; }
    Cell at(int x, int y) const;
    void put(int x, int y, Cell cell);

    // The bytes of row y, columns x1 to x2 inclusive (characters only), for tests and hit tests.
    std::string text(int y, int x1 = 1, int x2 = kScreenCols) const;

    const ScreenImage& image() const { return image_; }
    void load(const ScreenImage& image) { image_ = image; }
    // Copies up to 4000 bytes; a shorter span leaves the rest of the screen zero.
    void load(std::span<const std::uint8_t> bytes);
    void fill(Cell cell);

    friend bool operator==(const ScreenBuffer&, const ScreenBuffer&) = default;

private:
    static std::size_t offset(int x, int y) {
        return 2 * (static_cast<std::size_t>(y - 1) * kScreenCols + static_cast<std::size_t>(x - 1));
    }
    ScreenImage image_;
};

// Text dumps for golden tests: 25 lines of 80 glyphs in UTF-8 (code page 437 shown as Unicode),
// and 25 lines of 80 attributes as two hex digits each (160 characters a line).
std::string dump_chars(const ScreenBuffer& screen);
std::string dump_attrs(const ScreenBuffer& screen);

}  // namespace marl
