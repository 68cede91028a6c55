/*
 * Pins the byte layout of both record types and the exact text of paths, listing lines and the
 * uploader. The record tests compare encoded bytes with literal offsets instead of the header's
 * constants, so moving a constant fails here even when encode and decode still agree with each
 * other. Decoding the same bytes then checks the way back.
 */
#include "shared/records/file_base_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace marl {
namespace {

// Gives text the element type of an encoded record, so that slices of one can be compared with it
// directly.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(FileLineRecord, EveryFieldAtItsOffsetLittleEndian) {
    FileLineRecord r;
    // The numeric fields share no byte value, so two swapped fields or a reversed byte order
    // cannot pass unnoticed.
    r.FltStart = 0x01020304;
    r.FltLength = 0x0506;
    r.Attribute = 0x07;
    r.FileName = "FOO.ZIP";
    r.FilePath = 0x0A0B;
    r.FSize = 0x11121314;
    r.FDate = 0x1C44;
    r.ArrivalDate = 0x2122;
    r.Downloads = 0x2324;
    r.DownloadDate = 0x2526;
    r.Attribute2 = 0x27;
    r.Uploader = "Marlock v2.03 (NASA)";
    const auto b = r.encode();

    const std::vector<std::uint8_t> head(b.begin(), b.begin() + 7);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x07}));
    // The name field covers offsets 7 to 19: a length byte, the seven characters, then five zero
    // bytes of padding.
    EXPECT_EQ(b[7], 7);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 8, b.begin() + 15), bytes_of("FOO.ZIP"));
    for (std::size_t i = 15; i < 20; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[20], 0x0B);
    EXPECT_EQ(b[21], 0x0A);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 22, b.begin() + 26),
              (std::vector<std::uint8_t>{0x14, 0x13, 0x12, 0x11}));
    EXPECT_EQ(b[26], 0x44);
    EXPECT_EQ(b[27], 0x1C);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 28, b.begin() + 34),
              (std::vector<std::uint8_t>{0x22, 0x21, 0x24, 0x23, 0x26, 0x25}));
    EXPECT_EQ(b[34], 0x27);
    // The uploader's 20 characters lie at 36 to 55; the rest of its field and all of FreeSpace
    // must be zero up to offset 127.
    EXPECT_EQ(b[35], 20);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 36, b.begin() + 56),
              bytes_of("Marlock v2.03 (NASA)"));
    for (std::size_t i = 56; i < FileLineRecord::kSize; ++i) EXPECT_EQ(b[i], 0) << i;

    // The defaulted comparison covers each member, and none was left at its default above, so a
    // field that decode forgets makes this fail.
    EXPECT_EQ(FileLineRecord::decode(b), r);
}

TEST(FileLineRecord, NegativeStartAndOverlongTextsStayInsideTheirFields) {
    FileLineRecord r;
    r.FltStart = -2;
    r.FileName = "ABCDEFGHIJKLMNOP";     // 16 characters, 12 fit
    r.Uploader = std::string(50, 'u');  // 35 fit
    const auto b = r.encode();
    // -2 is stored as FE FF FF FF, lowest byte first.
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(b[3], 0xFF);
    EXPECT_EQ(b[7], 12);
    // Offset 19 is the last byte of the name field (7 + 12) and holds the twelfth character.
    EXPECT_EQ(b[19], 'L');
    EXPECT_EQ(b[20], 0);  // FilePath untouched by the name
    EXPECT_EQ(b[35], 35);
    // Likewise 35 + 35 = 70 is the last byte of the uploader field.
    EXPECT_EQ(b[70], 'u');
    EXPECT_EQ(b[71], 0);  // FreeSpace untouched by the uploader
    const auto back = FileLineRecord::decode(b);
    EXPECT_EQ(back.FltStart, -2);
    // The cut happens on encoding, so the decoded record holds the shortened texts and differs
    // from the one put in.
    EXPECT_EQ(back.FileName, "ABCDEFGHIJKL");
    EXPECT_EQ(back.Uploader, std::string(35, 'u'));
}

TEST(FastIndexRecord, EveryFieldAtItsOffset) {
    FastIndexRecord r;
    // Exactly 12 characters fill the name field without padding, so FilePath follows directly at
    // offset 13.
    r.Name = "NODELIST.Z12";
    r.FilePath = 0x0304;
    r.Attribute = 0;
    r.FileSize = 0x00123456;
    const auto b = r.encode();
    EXPECT_EQ(b[0], 12);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 1, b.begin() + 13), bytes_of("NODELIST.Z12"));
    EXPECT_EQ(b[13], 0x04);
    EXPECT_EQ(b[14], 0x03);
    EXPECT_EQ(b[15], 0);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 16, b.end()),
              (std::vector<std::uint8_t>{0x56, 0x34, 0x12, 0x00}));
    EXPECT_EQ(FastIndexRecord::decode(b), r);
}

TEST(HostFileBasePaths, GroupDirectoryAndNumberedNames) {
    struct Case {
        std::uint16_t num;
        unsigned group;
        const char* flt;
        const char* flh;
    };
    // 100 and 101 stand on either side of a group boundary; 65535 is the largest number the type
    // holds and uses all five digits.
    const Case cases[] = {
        {1, 1, "C:\\IVORA\\FILES\\AREA1\\FLT00001.BBS", "C:\\IVORA\\FILES\\AREA1\\FLH00001.BBS"},
        {7, 1, "C:\\IVORA\\FILES\\AREA1\\FLT00007.BBS", "C:\\IVORA\\FILES\\AREA1\\FLH00007.BBS"},
        {100, 1, "C:\\IVORA\\FILES\\AREA1\\FLT00100.BBS", "C:\\IVORA\\FILES\\AREA1\\FLH00100.BBS"},
        {101, 2, "C:\\IVORA\\FILES\\AREA2\\FLT00101.BBS", "C:\\IVORA\\FILES\\AREA2\\FLH00101.BBS"},
        {123, 2, "C:\\IVORA\\FILES\\AREA2\\FLT00123.BBS", "C:\\IVORA\\FILES\\AREA2\\FLH00123.BBS"},
        {250, 3, "C:\\IVORA\\FILES\\AREA3\\FLT00250.BBS", "C:\\IVORA\\FILES\\AREA3\\FLH00250.BBS"},
        {65535, 656, "C:\\IVORA\\FILES\\AREA656\\FLT65535.BBS",
         "C:\\IVORA\\FILES\\AREA656\\FLH65535.BBS"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host_area_group(c.num), c.group) << c.num;
        EXPECT_EQ(flt_path("C:\\IVORA\\FILES\\", c.num), c.flt);
        EXPECT_EQ(flh_path("C:\\IVORA\\FILES\\", c.num), c.flh);
    }
    // Zero gives 99 / 100 = 0, so it does not share group 1 with the real areas.
    EXPECT_EQ(host_area_group(0), 0u);
    EXPECT_EQ(ffidx_path("C:\\IVORA\\"), "C:\\IVORA\\FFIDX.BBS");
    // The given prefix is kept as it stands; the appended part has its backslash even after
    // forward slashes.
    EXPECT_EQ(flt_path("/srv/ivora/files/", 3), "/srv/ivora/files/AREA1\\FLT00003.BBS");
}

TEST(FilesBbsLine, NamePaddedOrCutToTwelveThenDescriptionWhole) {
    struct Case {
        const char* name;
        std::string desc;
        std::string line;
    };
    const std::string long_desc(200, 'd');
    // The last case passes its length, 17, because the text holds a NUL at which a plain C string
    // would end after "a". Its literal is split after \x01 since the following "c" would otherwise
    // be read as another hex digit.
    const Case cases[] = {
        {"FOO.ZIP", "Weekly news", "FOO.ZIP      Weekly news\r\n"},
        {"NODELIST.Z12", "List", "NODELIST.Z12 List\r\n"},
        {"averylongfilename.tar.gz", "x", "averylongfil x\r\n"},
        {"FOO.ZIP", "", "FOO.ZIP      \r\n"},
        {"", "orphan", "             orphan\r\n"},
        {"A.B", long_desc, "A.B          " + long_desc + "\r\n"},
        // Control characters become blanks; code page 437's high bytes stay.
        {"C.ZIP", std::string("a\0b\x01" "c\fd\x1b[2Je\x7f\tf\xdb\xb0", 17),
         "C.ZIP        a b c d [2Je  f\xdb\xb0\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(files_bbs_line(c.name, c.desc), c.line) << c.name;
}

TEST(UploaderText, CarriesTheAreaTag) {
    EXPECT_EQ(uploader_text("NASA"), "Marlock v2.03 (NASA)");
}

}  // namespace
}  // namespace marl
