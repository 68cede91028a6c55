// The host BBS's records, as far as this system uses them. Every other byte is carried unread.
// Layouts: doc/formats/host-files.md.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace marl {

// CONFIG.IVR / CONFIG.n. The processor reads the first kSize bytes; the editor kEditorSize.
struct ConfigRecord {
    static constexpr std::size_t kSize = 6144;
    static constexpr std::size_t kEditorSize = 6134;
    static constexpr std::size_t kFilePath = 513, kFilePathWidth = 61;
    static constexpr std::size_t kFastIndexPath = 1184, kFastIndexPathWidth = 61;

    std::string FilePath;       // root of the host file base, ends with a backslash
    std::string FastIndexPath;  // directory of FFIDX.BBS

    // A short buffer reads as if the missing bytes were zero.
    static ConfigRecord decode(std::span<const std::uint8_t> bytes);
    // A whole record (kSize bytes, all zero but the two fields): for test nodes and the demo.
    std::array<std::uint8_t, kSize> encode() const;
};

// CONSTANT.IVR: a ConstantRecord of 1600 bytes at offset 0 of a 2777-byte ConstantFileRecord.
struct ConstantFileRecord {
    static constexpr std::size_t kSize = 2777;
    static constexpr std::size_t kConstantRecordSize = 1600;
    static constexpr std::size_t kMaxFile = 161;

    std::uint16_t MaxFile = 0;  // number of host file areas

    static ConstantFileRecord decode(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kSize> encode() const;
};

// FILES.IVR: an array of these; record n describes host file area n + 1.
struct FilesIvrRecord {
    static constexpr std::size_t kSize = 128;
    static constexpr std::size_t kName = 0, kNameWidth = 31;

    std::string Name;

    static FilesIvrRecord decode(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kSize> encode() const;
};

// FILEPATH.IVR: an array of these; record n is file-path number n + 1.
struct FilePathRecord {
    static constexpr std::size_t kSize = 256;
    static constexpr std::size_t kFilePath = 0, kFilePathWidth = 61;

    std::string FilePath;

    static FilePathRecord decode(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kSize> encode() const;
};

}  // namespace marl
