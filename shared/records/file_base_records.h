// The records the processor appends to the host BBS's file base, and the texts that name its
// files: the header record of the FLH file, the fast-index record of FFIDX.BBS, the FLT/FLH/
// FFIDX.BBS paths of a host file area and the FILES.BBS line of an area without a host area.
// Layouts: doc/formats/host-file-base.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marl {

// One file of a host file area, appended to its FLH file. The description itself lies in the FLT
// file at FltStart and is FltLength bytes long, its terminating NUL counted.
struct FileLineRecord {
    static constexpr std::size_t kSize = 128;
    static constexpr std::size_t kFltStart = 0, kFltLength = 4, kAttribute = 6, kFileName = 7,
                                 kFileNameWidth = 13, kFilePath = 20, kFSize = 22, kFDate = 26,
                                 kArrivalDate = 28, kDownloads = 30, kDownloadDate = 32,
                                 kAttribute2 = 34, kUploader = 35, kUploaderWidth = 36,
                                 kFreeSpace = 71, kFreeSpaceWidth = 57;

    std::int32_t FltStart = 0;
    std::uint16_t FltLength = 0;
    std::uint8_t Attribute = 0;
    std::string FileName;        // up to 12 characters are stored
    std::uint16_t FilePath = 0;  // the host file-path number of the area directory
    std::int32_t FSize = 0;
    std::uint16_t FDate = 0;        // host date word of the file's stamp
    std::uint16_t ArrivalDate = 0;  // host date word of the day it arrived
    std::uint16_t Downloads = 0;
    std::uint16_t DownloadDate = 0;
    std::uint8_t Attribute2 = 0;
    std::string Uploader;        // up to 35 characters are stored

    std::array<std::uint8_t, kSize> encode() const;         // FreeSpace written as zeros
    static FileLineRecord decode(std::span<const std::uint8_t> bytes);  // bytes.size() >= kSize
    bool operator==(const FileLineRecord&) const = default;
};
static_assert(FileLineRecord::kFltLength == FileLineRecord::kFltStart + 4);
static_assert(FileLineRecord::kAttribute == FileLineRecord::kFltLength + 2);
static_assert(FileLineRecord::kFileName == FileLineRecord::kAttribute + 1);
static_assert(FileLineRecord::kFilePath == FileLineRecord::kFileName + FileLineRecord::kFileNameWidth);
static_assert(FileLineRecord::kFSize == FileLineRecord::kFilePath + 2);
static_assert(FileLineRecord::kFDate == FileLineRecord::kFSize + 4);
static_assert(FileLineRecord::kArrivalDate == FileLineRecord::kFDate + 2);
static_assert(FileLineRecord::kDownloads == FileLineRecord::kArrivalDate + 2);
static_assert(FileLineRecord::kDownloadDate == FileLineRecord::kDownloads + 2);
static_assert(FileLineRecord::kAttribute2 == FileLineRecord::kDownloadDate + 2);
static_assert(FileLineRecord::kUploader == FileLineRecord::kAttribute2 + 1);
static_assert(FileLineRecord::kFreeSpace == FileLineRecord::kUploader + FileLineRecord::kUploaderWidth);
static_assert(FileLineRecord::kFreeSpace + FileLineRecord::kFreeSpaceWidth == FileLineRecord::kSize);

// The largest file size FileLineRecord::FSize and FastIndexRecord::FileSize hold (signed 32-bit
// fields): a larger file cannot be listed in the host file base.
inline constexpr std::uint64_t kMaxListedFileSize = 0x7FFFFFFF;

// One file of the whole host file base, appended to FFIDX.BBS.
struct FastIndexRecord {
    static constexpr std::size_t kSize = 20;
    static constexpr std::size_t kName = 0, kNameWidth = 13, kFilePath = 13, kAttribute = 15,
                                 kFileSize = 16;

    std::string Name;            // up to 12 characters are stored
    std::uint16_t FilePath = 0;
    std::uint8_t Attribute = 0;
    std::int32_t FileSize = 0;

    std::array<std::uint8_t, kSize> encode() const;
    static FastIndexRecord decode(std::span<const std::uint8_t> bytes);  // bytes.size() >= kSize
    bool operator==(const FastIndexRecord&) const = default;
};
static_assert(FastIndexRecord::kFilePath == FastIndexRecord::kName + FastIndexRecord::kNameWidth);
static_assert(FastIndexRecord::kAttribute == FastIndexRecord::kFilePath + 2);
static_assert(FastIndexRecord::kFileSize == FastIndexRecord::kAttribute + 1);
static_assert(FastIndexRecord::kFileSize + 4 == FastIndexRecord::kSize);

// The group directory of host file area `num` (1-based): areas 1-100 are in group 1, 101-200 in
// group 2, and so on. 0 for `num` 0, which names no host area.
unsigned host_area_group(std::uint16_t num);

// "<filepath>AREA<g>\FLT<num, 5 digits>.BBS" and the same with FLH; `filepath` ends with a
// separator, as the host stores it.
std::string flt_path(std::string_view filepath, std::uint16_t num);
std::string flh_path(std::string_view filepath, std::uint16_t num);
// "<fastidx>FFIDX.BBS".
std::string ffidx_path(std::string_view fastidx);

// "Marlock v2.03 (<area>)": the uploader the processor signs its entries with.
std::string uploader_text(std::string_view area_name);

// A description as the file base holds it: each control character (below 20h, and 7Fh: a NUL,
// ^A, a form feed, an escape sequence's ESC) a blank, so that no listing carries a byte that ends
// its text early or drives the terminal of whoever reads it; bytes of 80h and above (code page
// 437's letters and lines) are kept.
std::string listed_description(std::string_view description);

// A FILES.BBS line: the name left-aligned in 12 columns (blank-padded or cut), one blank, the
// whole description (listed_description), CR LF.
std::string files_bbs_line(std::string_view file_name, std::string_view description);

}  // namespace marl
