/*
 * Turns file-base records into fixed-size byte images and back, and composes the paths and listing
 * texts that go with them. encode and decode use the same offset constants, so a field changed in
 * one must change in the other. Each encode starts from a zeroed array, which is why bytes that no
 * field writes come out as zero. The code works on its arguments alone: it keeps no state and
 * opens no file.
 */
#include "shared/records/file_base_records.h"

#include <cstdio>

#include "shared/records/byte_codec.h"

namespace marl {

namespace {

void put_u8(std::span<std::uint8_t> bytes, std::size_t offset, std::uint8_t value) {
    bytes[offset] = value;
}

// The cast keeps the two's complement bits, so -2 is handed on as 0xFFFFFFFE.
void put_i32(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value) {
    put_u32(bytes, offset, static_cast<std::uint32_t>(value));
}

std::string area_file_path(std::string_view filepath, std::uint16_t num, const char* kind) {
    // The longest name, "AREA656\FLT65535.BBS" for number 65535, takes 20 characters and a NUL.
    char name[48];
    std::snprintf(name, sizeof name, "AREA%u\\%s%05u.BBS", host_area_group(num), kind,
                  static_cast<unsigned>(num));
    std::string path(filepath);
    path += name;
    return path;
}

}  // namespace

std::array<std::uint8_t, FileLineRecord::kSize> FileLineRecord::encode() const {
    std::array<std::uint8_t, kSize> out{};
    std::span<std::uint8_t> b(out);
    put_i32(b, kFltStart, FltStart);
    put_u16(b, kFltLength, FltLength);
    put_u8(b, kAttribute, Attribute);
    put_length_prefixed(b, kFileName, kFileNameWidth, FileName);
    put_u16(b, kFilePath, FilePath);
    put_i32(b, kFSize, FSize);
    put_u16(b, kFDate, FDate);
    put_u16(b, kArrivalDate, ArrivalDate);
    put_u16(b, kDownloads, Downloads);
    put_u16(b, kDownloadDate, DownloadDate);
    put_u8(b, kAttribute2, Attribute2);
    put_length_prefixed(b, kUploader, kUploaderWidth, Uploader);
    return out;  // FreeSpace stays zero
}

// FreeSpace is not read, so a record decoded and encoded again has zeros there whatever it held
// before.
FileLineRecord FileLineRecord::decode(std::span<const std::uint8_t> b) {
    FileLineRecord r;
    r.FltStart = get_i32(b, kFltStart);
    r.FltLength = get_u16(b, kFltLength);
    r.Attribute = b[kAttribute];
    r.FileName = get_length_prefixed(b, kFileName, kFileNameWidth);
    r.FilePath = get_u16(b, kFilePath);
    r.FSize = get_i32(b, kFSize);
    r.FDate = get_u16(b, kFDate);
    r.ArrivalDate = get_u16(b, kArrivalDate);
    r.Downloads = get_u16(b, kDownloads);
    r.DownloadDate = get_u16(b, kDownloadDate);
    r.Attribute2 = b[kAttribute2];
    r.Uploader = get_length_prefixed(b, kUploader, kUploaderWidth);
    return r;
}

std::array<std::uint8_t, FastIndexRecord::kSize> FastIndexRecord::encode() const {
    std::array<std::uint8_t, kSize> out{};
    std::span<std::uint8_t> b(out);
    put_length_prefixed(b, kName, kNameWidth, Name);
    put_u16(b, kFilePath, FilePath);
    put_u8(b, kAttribute, Attribute);
    put_i32(b, kFileSize, FileSize);
    return out;
}

FastIndexRecord FastIndexRecord::decode(std::span<const std::uint8_t> b) {
    FastIndexRecord r;
    r.Name = get_length_prefixed(b, kName, kNameWidth);
    r.FilePath = get_u16(b, kFilePath);
    r.Attribute = b[kAttribute];
    r.FileSize = get_i32(b, kFileSize);
    return r;
}

unsigned host_area_group(std::uint16_t num) {
    // Adding 99 rounds the division up: 100 gives 199 / 100 = 1, 101 gives 200 / 100 = 2.
    return (static_cast<unsigned>(num) + 99) / 100;
}

std::string flt_path(std::string_view filepath, std::uint16_t num) {
    return area_file_path(filepath, num, "FLT");
}

std::string flh_path(std::string_view filepath, std::uint16_t num) {
    return area_file_path(filepath, num, "FLH");
}

std::string ffidx_path(std::string_view fastidx) {
    std::string path(fastidx);
    path += "FFIDX.BBS";
    return path;
}

std::string uploader_text(std::string_view area_name) {
    // The fixed text takes 16 of the 35 characters an uploader field stores, so area names of up
    // to 19 characters fit whole.
    std::string text = "Marlock v2.03 (";
    text += area_name;
    text += ')';
    return text;
}

std::string listed_description(std::string_view description) {
    std::string listed(description);
    for (char& c : listed) {
        // Where char is signed, a byte such as DBh would be negative and count as below 20h;
        // compared as unsigned it is kept.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    return listed;
}

std::string files_bbs_line(std::string_view file_name, std::string_view description) {
    std::string line(file_name.substr(0, 12));
    line.resize(12, ' ');
    line += ' ';
    line += listed_description(description);
    line += "\r\n";
    return line;
}

}  // namespace marl
