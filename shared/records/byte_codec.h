// Little-endian field access over byte spans, and the two text encodings of the records:
// fixed-size NUL-terminated texts (ours) and length-prefixed texts (the host BBS's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marl {

std::uint16_t get_u16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::int16_t get_i16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t offset);
std::int32_t get_i32(std::span<const std::uint8_t> bytes, std::size_t offset);
void put_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);
void put_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);

// A length-prefixed text of a field `width` bytes wide at `offset`: the count byte, then that many
// characters. A count larger than width - 1 is clamped to it; nothing past the field is read.
std::string get_length_prefixed(std::span<const std::uint8_t> bytes, std::size_t offset,
                                std::size_t width);
// Writes `text` (cut to width - 1 characters) length-prefixed; the rest of the field is zeroed.
void put_length_prefixed(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width,
                         std::string_view text);

// A fixed-size NUL-terminated text field, kept byte for byte so that a record read and written
// back is unchanged even where bytes follow the terminator.
template <std::size_t N>
struct FixedText {
    std::array<char, N> bytes{};

    // The text up to the first NUL (at most N - 1 characters when the field is well formed; a
    // field with no NUL at all yields its N bytes).
    std::string_view str() const {
        std::size_t n = 0;
        while (n < N && bytes[n] != '\0') ++n;
        return {bytes.data(), n};
    }
    // Stores `text` cut to N - 1 characters and zero-fills the rest.
    void set(std::string_view text) {
        bytes.fill('\0');
        const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
        for (std::size_t i = 0; i < n; ++i) bytes[i] = text[i];
    }
    static constexpr std::size_t capacity = N - 1;
    bool operator==(const FixedText&) const = default;
};

template <std::size_t N>
FixedText<N> get_fixed_text(std::span<const std::uint8_t> bytes, std::size_t offset) {
    FixedText<N> t;
    for (std::size_t i = 0; i < N; ++i) t.bytes[i] = static_cast<char>(bytes[offset + i]);
    return t;
}
template <std::size_t N>
void put_fixed_text(std::span<std::uint8_t> bytes, std::size_t offset, const FixedText<N>& t) {
    for (std::size_t i = 0; i < N; ++i) bytes[offset + i] = static_cast<std::uint8_t>(t.bytes[i]);
}

}  // namespace marl
