/*
 * Converts fixed-size binary records of the host BBS to structs and back. Each decode picks its
 * fields out of a byte span at constant offsets; each encode starts from a zeroed array of kSize
 * bytes and writes just those fields. Decoding a record and encoding it again therefore clears
 * whatever else the record held, so encode cannot be used to update a host file in place. The
 * static_asserts tie offsets to record sizes at compile time.
 */
#include "shared/records/host_records.h"

#include "shared/records/byte_codec.h"

namespace marl {

// FilePath ends at 513 + 61 = 574 and FastIndexPath at 1184 + 61 = 1245, both below 6134, so a
// reader of the shorter editor size gets both whole.
static_assert(ConfigRecord::kFilePath + ConfigRecord::kFilePathWidth <= ConfigRecord::kEditorSize);
static_assert(ConfigRecord::kFastIndexPath + ConfigRecord::kFastIndexPathWidth <=
              ConfigRecord::kEditorSize);
static_assert(ConfigRecord::kEditorSize <= ConfigRecord::kSize);
// The 2 is the width of the 16-bit MaxFile, which ends at 161 + 2 = 163.
static_assert(ConstantFileRecord::kMaxFile + 2 <= ConstantFileRecord::kConstantRecordSize &&
              ConstantFileRecord::kConstantRecordSize <= ConstantFileRecord::kSize);
static_assert(FilesIvrRecord::kName + FilesIvrRecord::kNameWidth <= FilesIvrRecord::kSize);
static_assert(FilePathRecord::kFilePath + FilePathRecord::kFilePathWidth <= FilePathRecord::kSize);

// The decoders read through byte_codec, which takes bytes past a short buffer as zero and never
// reads outside a length-prefixed field.

ConfigRecord ConfigRecord::decode(std::span<const std::uint8_t> bytes) {
    ConfigRecord r;
    r.FilePath = get_length_prefixed(bytes, kFilePath, kFilePathWidth);
    r.FastIndexPath = get_length_prefixed(bytes, kFastIndexPath, kFastIndexPathWidth);
    return r;
}

std::array<std::uint8_t, ConfigRecord::kSize> ConfigRecord::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    put_length_prefixed(bytes, kFilePath, kFilePathWidth, FilePath);
    put_length_prefixed(bytes, kFastIndexPath, kFastIndexPathWidth, FastIndexPath);
    return bytes;
}

ConstantFileRecord ConstantFileRecord::decode(std::span<const std::uint8_t> bytes) {
    ConstantFileRecord r;
    r.MaxFile = get_u16(bytes, kMaxFile);
    return r;
}

std::array<std::uint8_t, ConstantFileRecord::kSize> ConstantFileRecord::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    put_u16(bytes, kMaxFile, MaxFile);
    return bytes;
}

FilesIvrRecord FilesIvrRecord::decode(std::span<const std::uint8_t> bytes) {
    FilesIvrRecord r;
    r.Name = get_length_prefixed(bytes, kName, kNameWidth);
    return r;
}

std::array<std::uint8_t, FilesIvrRecord::kSize> FilesIvrRecord::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    // The width counts the length byte, so 31 leaves 30 characters and a longer name loses its
    // tail.
    put_length_prefixed(bytes, kName, kNameWidth, Name);
    return bytes;
}

FilePathRecord FilePathRecord::decode(std::span<const std::uint8_t> bytes) {
    FilePathRecord r;
    r.FilePath = get_length_prefixed(bytes, kFilePath, kFilePathWidth);
    return r;
}

std::array<std::uint8_t, FilePathRecord::kSize> FilePathRecord::encode() const {
    std::array<std::uint8_t, kSize> bytes{};
    put_length_prefixed(bytes, kFilePath, kFilePathWidth, FilePath);
    return bytes;
}

}  // namespace marl
