#include "shared/records/byte_codec.h"

#include <cassert>

namespace marl {

namespace {

// A byte of the span, or 0 past its end: decoders read a short buffer as if it were zero-padded.
std::uint8_t byte_at(std::span<const std::uint8_t> bytes, std::size_t index) {
    return index < bytes.size() ? bytes[index] : 0;
}

// Writes one byte. Writing past the span is a caller's error: it asserts in debug builds and is
// dropped in release builds rather than overrunning the buffer.
void put_byte(std::span<std::uint8_t> bytes, std::size_t index, std::uint8_t value) {
    assert(index < bytes.size());
    if (index < bytes.size()) bytes[index] = value;
}

}  // namespace

std::uint16_t get_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(byte_at(bytes, offset) |
                                      (byte_at(bytes, offset + 1) << 8));
}

std::int16_t get_i16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int16_t>(get_u16(bytes, offset));
}

std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(get_u16(bytes, offset)) |
           (static_cast<std::uint32_t>(get_u16(bytes, offset + 2)) << 16);
}

std::int32_t get_i32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::int32_t>(get_u32(bytes, offset));
}

void put_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    put_byte(bytes, offset, static_cast<std::uint8_t>(value & 0xFF));
    put_byte(bytes, offset + 1, static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    put_u16(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
    put_u16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::string get_length_prefixed(std::span<const std::uint8_t> bytes, std::size_t offset,
                                std::size_t width) {
    if (width == 0) return {};
    std::size_t count = byte_at(bytes, offset);
    if (count > width - 1) count = width - 1;
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t c = byte_at(bytes, offset + 1 + i);
        // The programs use the copied text as a NUL-terminated string, so a NUL (or the zero
        // padding of a short buffer) ends it.
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

void put_length_prefixed(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width,
                         std::string_view text) {
    if (width == 0) return;
    std::size_t count = text.size();
    if (count > width - 1) count = width - 1;
    if (count > 255) count = 255;  // what one count byte can say
    put_byte(bytes, offset, static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < width - 1; ++i) {
        put_byte(bytes, offset + 1 + i, i < count ? static_cast<std::uint8_t>(text[i]) : 0);
    }
}

}  // namespace marl
