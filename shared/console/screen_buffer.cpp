/*
 * Reads, writes and dumps the text screen as one flat byte array. at() and put() check the range
 * before they use offset(), and text() and both dumps read through at().
 */
#include "shared/console/screen_buffer.h"

#include <algorithm>
#include <cstdio>

#include "shared/console/cp437.h"

namespace marl {

Cell ScreenBuffer::at(int x, int y) const {
    if (!in_range(x, y)) return {};
    // The last cell (80, 25) gives 2 * (24 * 80 + 79) = 3998, so o + 1 is 3999, the final byte of
    // the image.
    const std::size_t o = offset(x, y);
    return {image_[o], image_[o + 1]};
}

void ScreenBuffer::put(int x, int y, Cell cell) {
    if (!in_range(x, y)) return;
    const std::size_t o = offset(x, y);
    image_[o] = cell.ch;
    image_[o + 1] = cell.attr;
}

// Columns are clipped but the row is not: a row outside 1-25 yields a zero byte for each column.
std::string ScreenBuffer::text(int y, int x1, int x2) const {
    std::string out;
    for (int x = std::max(x1, 1); x <= std::min(x2, kScreenCols); ++x) out += static_cast<char>(at(x, y).ch);
    return out;
}

void ScreenBuffer::load(std::span<const std::uint8_t> bytes) {
    image_.fill(0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), image_.size()), image_.begin());
}

void ScreenBuffer::fill(Cell cell) {
    for (std::size_t o = 0; o < image_.size(); o += 2) {
        image_[o] = cell.ch;
        image_[o + 1] = cell.attr;
    }
}

std::string dump_chars(const ScreenBuffer& screen) {
    std::string out;
    for (int y = 1; y <= kScreenRows; ++y) {
        for (int x = 1; x <= kScreenCols; ++x) append_utf8(out, cp437_to_unicode(screen.at(x, y).ch));
        out += '\n';
    }
    return out;
}

std::string dump_attrs(const ScreenBuffer& screen) {
    std::string out;
    // Two digits and the terminating zero.
    char hex[3];
    for (int y = 1; y <= kScreenRows; ++y) {
        for (int x = 1; x <= kScreenCols; ++x) {
            std::snprintf(hex, sizeof hex, "%02X", screen.at(x, y).attr);
            out += hex;
        }
        out += '\n';
    }
    return out;
}

}  // namespace marl
