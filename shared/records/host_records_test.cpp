/*
 * Checks the host record codecs against literal byte offsets instead of the structs' constants, so
 * a changed offset fails even while encode and decode still agree with each other. Truncated
 * buffers and overlong texts cover the edges of the fields.
 */
#include "shared/records/host_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace marl {
namespace {

TEST(ConfigRecord, PathsAreLengthPrefixedAtTheirOffsets) {
    ConfigRecord config;
    config.FilePath = "C:\\IVR\\FILES\\";
    config.FastIndexPath = "C:\\IVR\\";
    const auto bytes = config.encode();
    EXPECT_EQ(bytes[513], 13);
    EXPECT_EQ(bytes[514], 'C');
    EXPECT_EQ(bytes[1184], 7);
    // The count is at 1184 and the seven characters run from 1185 to 1191, so this is the last
    // one.
    EXPECT_EQ(bytes[1191], '\\');

    const auto decoded = ConfigRecord::decode(bytes);
    EXPECT_EQ(decoded.FilePath, config.FilePath);
    EXPECT_EQ(decoded.FastIndexPath, config.FastIndexPath);

    // The editor reads only the earlier edition's 6134 bytes; both fields lie inside it.
    const auto editor = ConfigRecord::decode(std::span(bytes).first(ConfigRecord::kEditorSize));
    EXPECT_EQ(editor.FastIndexPath, config.FastIndexPath);
}

TEST(ConfigRecord, ShortFileAndOverlongCountStayInsideTheirFields) {
    std::vector<std::uint8_t> bytes(1190, 'x');
    bytes[513] = 200;  // more than the 60 characters the field can hold
    bytes[1184] = 10;  // the file ends 5 bytes into this field
    const auto config = ConfigRecord::decode(bytes);
    // The count of 200 is held to the field, so the x bytes after it do not leak into the path.
    EXPECT_EQ(config.FilePath, std::string(60, 'x'));
    EXPECT_EQ(config.FastIndexPath, std::string(5, 'x'));

    // The buffer ends before offset 513, so the count itself reads as zero.
    EXPECT_EQ(ConfigRecord::decode(std::span(bytes).first(100)).FilePath, "");
}

TEST(ConstantFileRecord, MaxFileIsALittleEndianWordAtOffset161) {
    ConstantFileRecord constant;
    constant.MaxFile = 0x0203;
    const auto bytes = constant.encode();
    ASSERT_EQ(bytes.size(), 2777u);
    EXPECT_EQ(bytes[161], 0x03);
    EXPECT_EQ(bytes[162], 0x02);
    EXPECT_EQ(ConstantFileRecord::decode(bytes).MaxFile, 0x0203);
    // The first 162 bytes keep the low byte at 161 and lose the high one, which then reads as
    // zero.
    EXPECT_EQ(ConstantFileRecord::decode(std::span(bytes).first(162)).MaxFile, 0x0003);
}

TEST(HostArrays, NamesAndPathsRoundTripAndAreCutToTheirField) {
    FilesIvrRecord area;
    area.Name = "Utilities for DOS and Windows, long name";
    const auto area_bytes = area.encode();
    // The stored count is that of the cut text, not of the longer original.
    EXPECT_EQ(area_bytes[0], 30);
    EXPECT_EQ(FilesIvrRecord::decode(area_bytes).Name, area.Name.substr(0, 30));

    FilePathRecord path;
    path.FilePath = "D:\\FILES\\UTIL\\";
    const auto path_bytes = path.encode();
    EXPECT_EQ(path_bytes.size(), 256u);
    EXPECT_EQ(FilePathRecord::decode(path_bytes).FilePath, path.FilePath);
}

}  // namespace
}  // namespace marl
