// The size check of one TIC's file: a Size line must say the file's size, as its CRC line must
// say its CRC, since both are passed on as received; and an area listed in the host file base
// takes only a file whose size the base's records can hold.
#include <charconv>
#include <optional>

#include "processor/tic_processor.h"
#include "shared/dos/wildcard.h"
#include "shared/records/file_base_records.h"

namespace marl {
namespace {

// A Size value as a byte count: decimal digits, with blanks or tabs around them; nothing for any
// other text (an empty value, a sign, a unit, a number past 64 bits).
std::optional<std::uint64_t> size_value(std::string_view text) {
    text = trim_blanks(text);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int TicProcessor::test_file_size(File& file) {
    Result<std::uint64_t> size = file.size();
    if (!size) {
        reject(Rejection::NoFile, "file cannot be read: " + size.status().message());
        return 1;
    }
    const std::string bytes = std::to_string(*size);
    // A TIC without a Size line says nothing of the size, and is taken as before.
    if (!tickout.size.empty() && size_value(tickout.size_text()) != *size) {
        reject(Rejection::BadSize, "the file is " + bytes + " bytes, not what its Size line says");
        return 1;
    }
    if (TicArea.num != 0 && *size > kMaxListedFileSize) {
        reject(Rejection::TooLargeToList,
               "the file is " + bytes + " bytes; the host file base lists files up to " +
                   std::to_string(kMaxListedFileSize) + " bytes");
        return 1;
    }
    return 0;
}

}  // namespace marl
