/*
 * Checks the byte-level reads and writes that the record codecs rest on: little-endian integers,
 * length-prefixed texts and fixed NUL-terminated texts. The length-prefixed cases place an 8-byte
 * field between two guard bytes, so that a read or write that leaves the field shows up in the
 * result.
 */
#include "shared/records/byte_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace marl {
namespace {

TEST(ByteCodec, IntegersAreLittleEndianAndShortBuffersReadAsZero) {
    const std::vector<std::uint8_t> bytes = {0x34, 0x12, 0xFF, 0xFF, 0x78, 0x56};
    EXPECT_EQ(get_u16(bytes, 0), 0x1234);
    EXPECT_EQ(get_u16(bytes, 2), 0xFFFF);
    EXPECT_EQ(get_i16(bytes, 2), -1);
    EXPECT_EQ(get_u32(bytes, 2), 0x5678FFFFu);
    // The low half 0x1234 comes from offset 0 and the high half 0xFFFF from offset 2, so the sign
    // bit is set and the value is negative.
    EXPECT_EQ(get_i32(bytes, 0), static_cast<std::int32_t>(0xFFFF1234u));
    EXPECT_EQ(get_u16(bytes, 5), 0x0056);  // last byte, then zero
    EXPECT_EQ(get_u32(bytes, 100), 0u);

    // Filled with 0xAA so that a byte the writers skip is seen in the comparison.
    std::vector<std::uint8_t> out(6, 0xAA);
    put_u16(out, 0, 0xBEEF);
    put_u32(out, 2, 0x01020304);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xEF, 0xBE, 0x04, 0x03, 0x02, 0x01}));
}

// A field of width 8 at offset 1, with a guard byte on each side.
std::vector<std::uint8_t> field(std::vector<std::uint8_t> content) {
    // Bytes 0 and 9 are the guards and bytes 1 to 8 the field. Content shorter than 8 bytes leaves
    // 'G' in the rest of the field.
    std::vector<std::uint8_t> bytes(10, 'G');
    for (std::size_t i = 0; i < content.size() && i < 8; ++i) bytes[1 + i] = content[i];
    return bytes;
}

TEST(ByteCodec, LengthPrefixedReadStaysInsideItsField) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> content;
        std::string expected;
    };
    // The field has 7 text bytes after its count. Without the clamp, a count of 8 would also take
    // in the guard and give "ABCDEFGG".
    const Case cases[] = {
        {"plain", {3, 'A', 'B', 'C', 'x', 'x', 'x', 'x'}, "ABC"},
        {"empty", {0, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}, ""},
        {"count of width - 1", {7, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}, "ABCDEFG"},
        {"count 8 clamped to 7", {8, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}, "ABCDEFG"},
        {"count 255 clamped to 7", {255, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}, "ABCDEFG"},
        {"NUL inside the count ends the text", {5, 'A', 'B', 0, 'D', 'E', 'x', 'x'}, "AB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_length_prefixed(field(c.content), 1, 8), c.expected) << c.what;
    }
}

TEST(ByteCodec, LengthPrefixedReadOfATruncatedBufferStopsAtItsEnd) {
    // The count 30 fits a width of 31, so the clamp does not help here: the zero read past the
    // buffer's end stops the text after "AB". At offset 10 the count itself reads as 0.
    const std::vector<std::uint8_t> bytes = {0, 30, 'A', 'B'};
    EXPECT_EQ(get_length_prefixed(bytes, 1, 31), "AB");
    EXPECT_EQ(get_length_prefixed(bytes, 10, 31), "");
}

TEST(ByteCodec, LengthPrefixedWriteCutsAndZeroFillsTheWholeField) {
    auto bytes = field({});
    // Clears the 'G' filler to 0xAA so that the zeros expected after "AB" can come only from the
    // write.
    std::fill(bytes.begin() + 1, bytes.begin() + 9, 0xAA);
    put_length_prefixed(bytes, 1, 8, "AB");
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'G', 2, 'A', 'B', 0, 0, 0, 0, 0, 'G'}));

    put_length_prefixed(bytes, 1, 8, "ABCDEFGHIJ");
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'G', 7, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'G'}));
    EXPECT_EQ(get_length_prefixed(bytes, 1, 8), "ABCDEFG");
}

TEST(ByteCodec, FixedTextKeepsBytesAfterTheTerminator) {
    const std::vector<std::uint8_t> bytes = {'A', 'B', 0, 'o', 'l', 'd'};
    const auto text = get_fixed_text<6>(bytes, 0);
    EXPECT_EQ(text.str(), "AB");
    std::vector<std::uint8_t> out(6);
    put_fixed_text(out, 0, text);
    EXPECT_EQ(out, bytes);

    FixedText<4> cut;
    cut.set("ABCDEF");
    EXPECT_EQ(cut.str(), "ABC");
    EXPECT_EQ(cut.bytes[3], '\0');
}

}  // namespace
}  // namespace marl
