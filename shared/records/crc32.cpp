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

}  // namespace marl
