#include "shared/records/tic_parser.h"

#include <gtest/gtest.h>

#include "shared/dos/wildcard.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace marl {
namespace {

using namespace std::string_literals;

// Views the characters as bytes without copying them, and passes the length along, so NUL bytes
// inside the text reach the parser.
TicRecord parse(std::string_view text) {
    return parse_tic({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Mixes upper, lower and title case over the twelve single-line keywords. Only the values of Pw
// and CRC may change; an empty `extra` at the end shows that no line missed its keyword.
TEST(TicParser, KeywordsAreMatchedWithoutCaseAndKeepTheirOwnCase) {
    const TicRecord t = parse(
        "AREA TESTAREA\r\nfile foo.zip\r\nDesc A file\r\nOrigin 2:250/1\r\nFrom 2:250/101\r\n"
        "pw secret\r\ncrc 0a1b2c3d\r\nReplaces old.zip\r\nRelease 1\r\nSize 10\r\nDate 5\r\n"
        "Created by X\r\n");
    EXPECT_EQ(t.area, "AREA TESTAREA");
    EXPECT_EQ(t.area_name(), "TESTAREA");
    EXPECT_EQ(t.file, "file foo.zip");
    EXPECT_EQ(t.desc, "Desc A file");
    EXPECT_EQ(t.origin, "Origin 2:250/1");
    EXPECT_EQ(t.from, "From 2:250/101");
    EXPECT_EQ(t.pw, "pw SECRET");  // the value upper-cased, the keyword as it came
    EXPECT_EQ(t.crc, "crc 0A1B2C3D");
    EXPECT_EQ(t.replaces, "Replaces old.zip");
    EXPECT_EQ(t.release, "Release 1");
    EXPECT_EQ(t.size, "Size 10");
    EXPECT_EQ(t.date, "Date 5");
    EXPECT_EQ(t.created, "Created by X");
    EXPECT_EQ(t.extra, "");
}

TEST(TicParser, LinesOfOneKind) {
    struct Case {
        const char* name;
        std::string text;
        std::string TicRecord::*field;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a later single line replaces", "Area one\r\nArea two\r\n", &TicRecord::area, "Area two"},
        {"the first Desc line is the description", "Desc one\r\ndesc two\r\nDesc three\r\n",
         &TicRecord::desc, "Desc one"},
        {"every later Desc line is kept, in order", "Desc one\r\ndesc two\r\n\tDesc  three \r\n",
         &TicRecord::more_desc, "desc two\r\nDesc three\r\n"},
        {"path lines append in order", "Path A\r\nPath B\r\nPath C\r\n", &TicRecord::path,
         "Path A\r\nPath B\r\nPath C\r\n"},
        {"both seenby spellings", "Seenby 1:1/1\r\nSEENBY 1:1/2\r\nSeenBy 1:1/3\r\n",
         &TicRecord::seenby, "Seenby 1:1/1\r\nSEENBY 1:1/2\r\nSeenBy 1:1/3\r\n"},
        {"Areas is not Area", "Areas FOO\r\n", &TicRecord::extra, "Areas FOO\r\n"},
        {"Areadesc is not Area", "Areadesc x\r\n", &TicRecord::extra, "Areadesc x\r\n"},
        {"a keyword alone is that keyword with no value", "Area A\r\nArea\r\n", &TicRecord::area,
         "Area "},
        {"an empty line between keywords", "Area A\r\n\r\nFile B\r\n", &TicRecord::extra,
         "\r\n"},
        {"unknown lines keep their order", "LDesc one\r\nTo Sysop, 1:1/1\r\nLdesc two\r\n",
         &TicRecord::extra, "LDesc one\r\nTo Sysop, 1:1/1\r\nLdesc two\r\n"},
        {"LF-only line ends", "Area A\nPath X\nPath Y\n", &TicRecord::path, "Path X\r\nPath Y\r\n"},
        {"a last line without line end", "Area A\r\nFile foo.zip", &TicRecord::file,
         "File foo.zip"},
        {"CR alone ends a line", "Area A\rFile foo.zip\r", &TicRecord::file, "File foo.zip"},
        {"a long line is kept whole", "Area " + std::string(3000, 'X') + "\r\n", &TicRecord::area,
         "Area " + std::string(3000, 'X')},
        {"the Pw value only is upper-cased", "PW abc\xe9z\r\n", &TicRecord::pw, "PW ABC\xe9Z"},
    };
    for (const Case& c : cases) {
        const TicRecord t = parse(c.text);
        EXPECT_EQ(t.*c.field, c.expected) << c.name;
    }
}

TEST(TicParser, OneOrTwoTrailingBytesAreIgnored) {
    const std::string body = "Area A\r\nFile B\r\n";
    const TicRecord plain = parse(body);
    // The body ends in CR LF, so each tail stands at the start of a line with fewer than three
    // bytes left. If it were taken as a line, all three would show up in `extra`: the CR LF as an
    // empty line, the others as unmatched text.
    for (const std::string tail : {"\x1a", "\r\n", "Pw"}) {
        const TicRecord t = parse(body + tail);
        EXPECT_EQ(t.area, plain.area);
        EXPECT_EQ(t.file, plain.file);
        EXPECT_EQ(t.extra, "") << "tail of " << tail.size();
        EXPECT_EQ(t.pw, "");
    }
    // Three bytes make a line.
    EXPECT_EQ(parse(body + "Xyz").extra, "Xyz\r\n");
}

// With no bytes the parser's loop is not entered, and a record without filled fields echoes as
// nothing at all, not as blank lines.
TEST(TicParser, EmptyDataFillsNothing) {
    const TicRecord t = parse("");
    EXPECT_EQ(t.area, "");
    EXPECT_EQ(t.extra, "");
    EXPECT_EQ(tic_echo(t), "");
}

// Created arrives first but is echoed last, since the echo follows its own order and not that of
// the input. Path and LDesc lines are left out along with the password.
TEST(TicParser, EchoShowsFilledFieldsInOrderAndNeverThePassword) {
    const TicRecord t =
        parse("Created by X\r\nPw SECRET\r\nCrc 1234\r\nArea A\r\nPath P\r\nLDesc L\r\n");
    EXPECT_EQ(tic_echo(t), "  Area A\n  Crc 1234\n  Created by X\n");
}

// The echo shows what was received, whole: a NUL does not end it, and no control byte reaches
// the terminal of whoever reads the log (an escape sequence would retitle or clear it).
TEST(TicParser, EchoShowsEveryByteWithControlBytesEscaped) {
    const TicRecord t = parse("Area AREA_A\0junk\r\nDesc ab\x1b]0;owned\x07\x1b[2J\x01\f\xdb\r\n"s);
    EXPECT_EQ(t.area, "Area AREA_A\0junk"s);
    EXPECT_EQ(tic_echo(t),
              "  Area AREA_A\\x00junk\n"
              "  Desc ab\\x1B]0;owned\\x07\\x1B[2J\\x01\\x0C\xdb\n");  // 437's high byte kept
}

// A line is read as a reader that splits on blanks and tabs reads it: blanks before the keyword
// are not part of it, and a tab or any run of blanks separates it from its value. The line is
// kept as "<keyword> <value>", so what goes onward reads the same to every reader.
TEST(TicParser, BlanksAndTabsAroundTheKeyword) {
    struct Case {
        std::string text;
        std::string TicRecord::*field;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Area\tX\r\n", &TicRecord::area, "Area X"},
        {" Area X\r\n", &TicRecord::area, "Area X"},
        {"\t area \t X\r\n", &TicRecord::area, "area X"},
        {"Area  X\r\n", &TicRecord::area, "Area X"},
        {"Area\vX\r\n", &TicRecord::area, "Area X"},
        {"\fArea\fX\r\n", &TicRecord::area, "Area X"},
        {"Area\0X\r\n"s, &TicRecord::area, "Area X"},  // a C string ends there
        {"Area X \t\r\n", &TicRecord::area, "Area X"},  // trailing blanks and tabs taken off
        {"Area \r\n", &TicRecord::area, "Area "},
        {"From 2:250/1 \r\n", &TicRecord::from, "From 2:250/1"},
        {"Pw secret\t \r\n", &TicRecord::pw, "Pw SECRET"},
        {"File foo.zip  \r\n", &TicRecord::file, "File foo.zip"},
        {"Desc two  words \r\n", &TicRecord::desc, "Desc two  words"},
        {"Seenby 1:1/1 \r\n", &TicRecord::seenby, "Seenby 1:1/1\r\n"},
        {"File\tY\r\n", &TicRecord::file, "File Y"},
        {"Replaces\t*\r\n", &TicRecord::replaces, "Replaces *"},
        {"pw\tsecret\r\n", &TicRecord::pw, "pw SECRET"},
        {"  CRC\t0a1b\r\n", &TicRecord::crc, "CRC 0A1B"},
        {"Desc\t\tA  file\r\n", &TicRecord::desc, "Desc A  file"},
        {"Path\t1:1/1 1\r\n Path 1:1/2 2\r\n", &TicRecord::path, "Path 1:1/1 1\r\nPath 1:1/2 2\r\n"},
        {"\tSeenby\t1:1/1\r\n", &TicRecord::seenby, "Seenby 1:1/1\r\n"},
    };
    for (const Case& c : cases) {
        const TicRecord t = parse(c.text);
        EXPECT_EQ(t.*c.field, c.expected) << c.text;
        EXPECT_EQ(t.extra, "") << c.text;
    }
}

// A keyword given twice: the last line wins, whatever its spelling, and the earlier one is
// dropped, so only the line that was checked goes onward.
TEST(TicParser, ALaterLineOfAKeywordReplacesTheEarlierInAnySpelling) {
    const TicRecord t = parse("Area GOOD\r\nFile GOOD.ZIP\r\nArea\tOTHER\r\n FILE EVIL.ZIP\r\n"
                              "Replaces NONE\r\nReplaces\t*\r\n");
    EXPECT_EQ(t.area, "Area OTHER");
    EXPECT_EQ(t.file, "FILE EVIL.ZIP");
    EXPECT_EQ(t.replaces, "Replaces *");
    EXPECT_EQ(t.extra, "");
}

// What goes onward unread (`extra`) never reads as a keyword of ours to a reader that splits on
// blanks and tabs; lines of other keywords keep their own form, blanks and all.
TEST(TicParser, NoLineLeftInExtraReadsAsAKeyword) {
    const TicRecord t = parse(
        "Area\tX\r\n Area X\r\nFile\tY\r\nReplaces\t*\r\n\vFrom 1:1/1\r\nPw\r\nCrc\f1\r\n"
        "LDesc   indented  art \r\n  Magic NEWS\r\nAreas FOO\r\nAreaX\r\n\x01" "Area X\r\n"
        "Area\x01X\r\n\0Area X\r\n"s);
    EXPECT_EQ(t.extra, "LDesc   indented  art \r\n  Magic NEWS\r\nAreas FOO\r\nAreaX\r\n"
                       "\x01" "Area X\r\nArea\x01X\r\n\0Area X\r\n"s);
    std::string_view extra = t.extra;
    while (!extra.empty()) {
        const std::size_t end = extra.find("\r\n");
        const std::string_view keyword = split_tic_line(extra.substr(0, end)).keyword;
        for (const char* k : {"area", "file", "desc", "origin", "from", "pw", "crc", "replaces",
                              "release", "size", "date", "created", "path", "seenby"}) {
            EXPECT_NE(ascii_upper(keyword), ascii_upper(std::string_view(k))) << extra.substr(0, end);
        }
        extra.remove_prefix(end + 2);
    }
}

TEST(TicLine, SplitsAsABlankAndTabSeparatedReaderDoes) {
    struct Case {
        std::string line, keyword, value;
    };
    const std::vector<Case> cases = {
        {"Area X", "Area", "X"},         {"\t Area \t X Y ", "Area", "X Y "},
        {"Area", "Area", ""},            {"   ", "", ""},
        {"", "", ""},                    {"To\0\0 2:1/1"s, "To", "2:1/1"},
        {"\0To X"s, "", "To X"},  // no keyword: a C string reader sees an empty line
        {"LDesc\xdb\xdb x", "LDesc\xdb\xdb", "x"},
    };
    for (const Case& c : cases) {
        const TicLineParts parts = split_tic_line(c.line);
        EXPECT_EQ(parts.keyword, c.keyword) << c.line;
        EXPECT_EQ(parts.value, c.value) << c.line;
    }
}

// Every TIC written by other programs parses, and every line that no keyword takes comes through
// `extra` byte for byte, in order; the LF-only variant of a TIC parses like its CR LF original.
TEST(TicParser, RealWorldTics) {
    const char* root = std::getenv("MARL_TEST_FIXTURES");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path dir = std::filesystem::path(root) / "tics";
    std::map<std::string, TicRecord> parsed;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".tic") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        const TicRecord t = parse(bytes);
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(t.area.empty()) << name;
        EXPECT_FALSE(t.file.empty()) << name;

        // Rebuild `extra` from the raw lines that start with no keyword.
        std::string expected_extra;
        std::size_t pos = 0;
        while (bytes.size() - pos >= 3) {
            std::size_t end = bytes.find_first_of("\r\n", pos);
            if (end == std::string::npos) end = bytes.size();
            const std::string line = bytes.substr(pos, end - pos);
            std::string lower;
            for (char c : line.substr(0, 9)) lower += static_cast<char>(std::tolower(c));
            bool keyword = false;
            for (const char* k : {"area ", "file ", "desc ", "origin ", "from ", "pw ", "crc ",
                                  "replaces ", "release ", "size ", "date ", "created ", "path ",
                                  "seenby "}) {
                if (lower.rfind(k, 0) == 0) keyword = true;
            }
            if (!keyword) expected_extra += line + "\r\n";
            pos = end + (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
                                 bytes[end + 1] == '\n'
                             ? 2
                             : 1);
        }
        EXPECT_EQ(t.extra, expected_extra) << name;
        // Their keyword lines are in the one form already: each is kept as it came.
        std::vector<std::string> kept = {t.area, t.file, t.desc, t.origin, t.from};
        for (const std::string* block : {&t.path, &t.seenby}) {
            for (std::size_t at = 0; at < block->size();) {
                const std::size_t end = block->find("\r\n", at);
                kept.push_back(block->substr(at, end - at));
                at = end + 2;
            }
        }
        for (const std::string& line : kept) {
            EXPECT_NE(bytes.find(line), std::string::npos) << name << ": " << line;
        }
        parsed[name] = t;
    }
    ASSERT_EQ(parsed.size(), 7u);

    const TicRecord& crlf = parsed.at("01-pxtic-nasa.tic");
    const TicRecord& lf = parsed.at("07-pxtic-nasa-lf-as-committed.tic");
    EXPECT_EQ(lf.area, crlf.area);
    EXPECT_EQ(lf.seenby, crlf.seenby);
    EXPECT_EQ(lf.path, crlf.path);
    EXPECT_EQ(lf.extra, crlf.extra);
    EXPECT_EQ(std::count(crlf.seenby.begin(), crlf.seenby.end(), '\n'), 34);
    EXPECT_EQ(std::count(crlf.path.begin(), crlf.path.end(), '\n'), 3);

    EXPECT_EQ(parsed.at("03-pxtic-hobbynet-fragment.tic").area_name(), "[HNET] INFO");
    EXPECT_EQ(parsed.at("04-filin-htick-nasa-point.tic").seenby, "");
    // The code page 437 art of the LDesc lines arrives unchanged.
    const std::string& art = parsed.at("02-htick-mystic-fsxinfo.tic").extra;
    EXPECT_EQ(std::count_if(art.begin(), art.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
              227);
}

// The lines of one keyword read out of a block: LDesc and To out of `extra`, in order, each
// value without its trailing blanks, in any spelling of the keyword.
TEST(TicParser, KeywordValuesOfABlock) {
    const TicRecord t = parse("LDesc  first \r\nTo Sysop, 1:1/1\r\nLdesc\tsecond\r\n LDESC\r\n"
                              "LDescX no\r\n");
    EXPECT_EQ(keyword_values(t.extra, "LDesc"),
              (std::vector<std::string_view>{"first", "second", ""}));
    EXPECT_EQ(keyword_values(t.extra, "To"), (std::vector<std::string_view>{"Sysop, 1:1/1"}));
    EXPECT_EQ(keyword_values("Path X\nPath Y", "Path"), (std::vector<std::string_view>{"X", "Y"}));
}

}  // namespace
}  // namespace marl
