/*
 * Turns a TIC's name and bytes into one line of journal text, reads such a line back, and decides
 * whether the file now in HOLD under that name still has the recorded content. Writer and reader
 * must agree on the layout, since any deviation in size or CRC makes the reader keep the name
 * alone. That choice later selects the check: size and CRC when both were read, otherwise a byte
 * comparison with text the caller supplies.
 */
#include "shared/records/recorded_tic.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "shared/records/crc32.h"

namespace marl {

namespace {

// Reads at most `limit` + 1 bytes of `file`, enough to tell a file longer than `limit`.
Result<std::string> read_up_to(File& file, std::uint64_t limit) {
    // With a limit of 10, a 12-byte file yields 11 bytes, so the caller's size comparison fails
    // without reading the rest.
    std::string bytes(static_cast<std::size_t>(limit) + 1, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        Result<std::size_t> got = file.read(
            {reinterpret_cast<std::uint8_t*>(bytes.data()) + have, bytes.size() - have});
        if (!got) return got.status();
        // A read may return less than asked, so only zero bytes ends the loop early.
        if (*got == 0) break;
        have += *got;
    }
    bytes.resize(have);
    return bytes;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The largest TIC a record without size is compared against (a TIC is a few KiB).
constexpr std::uint64_t kLargestUnsizedTic = 1 << 20;

}  // namespace

std::string tic_record(std::string_view name, std::string_view bytes) {
    // Eight digits plus the NUL that snprintf writes.
    std::array<char, 9> crc{};
    std::snprintf(crc.data(), crc.size(), "%08x",
                  static_cast<unsigned>(crc32_update(0, as_bytes(bytes))));
    return std::string(name) + ' ' + std::to_string(bytes.size()) + ' ' + crc.data();
}

RecordedTic read_tic_record(std::string_view detail) {
    RecordedTic record;
    const std::size_t blank = detail.find(' ');
    record.name = detail.substr(0, blank);
    if (blank == std::string_view::npos) return record;
    const std::string_view rest = detail.substr(blank + 1);
    const std::size_t second = rest.find(' ');
    if (second == std::string_view::npos) return record;
    const std::string_view size = rest.substr(0, second), crc = rest.substr(second + 1);
    std::uint64_t n = 0;
    std::uint32_t c = 0;
    const auto [size_end, size_ec] = std::from_chars(size.data(), size.data() + size.size(), n);
    const auto [crc_end, crc_ec] = std::from_chars(crc.data(), crc.data() + crc.size(), c, 16);
    // from_chars stops quietly at the first character it cannot use, so "120x" is caught only by
    // comparing the end pointers. The CRC must keep its leading zeros: "1a2b" is refused,
    // "00001a2b" accepted.
    if (size_ec != std::errc() || size_end != size.data() + size.size() || size.empty() ||
        crc_ec != std::errc() || crc_end != crc.data() + crc.size() || crc.size() != 8)
        return record;
    record.size = n;
    record.crc = c;
    return record;
}

HeldTic find_recorded_tic(const Directory& hold, const RecordedTic& record,
                          const std::function<std::string()>& expected) {
    // A name in HOLD, as the writer records it: a journal that names a path elsewhere is not
    // followed (a new TIC is written instead).
    if (record.name.empty() || record.name.find_first_of("/\\") != std::string::npos ||
        record.name == "..") {
        return HeldTic::Absent;
    }
    Result<File> file = hold.open_read(record.name);
    // Only ENOENT shows that the name is free; other open failures give Other.
    if (!file) return file.status().error_code() == ENOENT ? HeldTic::Absent : HeldTic::Other;
    if (record.size && record.crc) {
        Result<std::string> bytes = read_up_to(*file, *record.size);
        if (!bytes || bytes->size() != *record.size) return HeldTic::Other;
        return crc32_update(0, as_bytes(*bytes)) == *record.crc ? HeldTic::Recorded
                                                                 : HeldTic::Other;
    }
    const std::string want = expected();
    // One byte beyond the expected length is enough to expose a longer file.
    Result<std::string> bytes = read_up_to(*file, std::min<std::uint64_t>(want.size(),
                                                                          kLargestUnsizedTic));
    return bytes && *bytes == want ? HeldTic::Recorded : HeldTic::Other;
}

}  // namespace marl
