#include "shared/records/crc32.h"

#include <libdeflate.h>

#include <vector>

namespace marl {

namespace {
// Large enough that the read calls cost little next to the checksum, small enough never to
// matter for memory whatever the file's size.
constexpr std::size_t kCrcBufferSize = 64 * 1024;
}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> data) {
    return libdeflate_crc32(crc, data.data(), data.size());
}

Result<std::uint32_t> crc32_of(File& file) {
    std::vector<std::uint8_t> buffer(kCrcBufferSize);
    std::uint32_t crc = 0;
    for (;;) {
        auto got = file.read(buffer);
        if (!got) return got.status();
        if (*got == 0) break;
        crc = crc32_update(crc, std::span(buffer).first(*got));
    }
    return crc;
}

std::optional<std::uint32_t> crc_text_value(std::string_view text) {
    std::uint32_t value = 0;
    std::size_t digits = 0, significant = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else break;
        ++digits;
        if (significant == 0 && digit == 0) continue;
        if (++significant > 8) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    if (digits == 0) return std::nullopt;
    return value;
}

}  // namespace marl
