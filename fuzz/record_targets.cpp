// Entry points of the TIC parser and of the fixed-layout record readers.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "fuzz/targets.h"
#include "shared/records/config_files.h"
#include "shared/records/file_base_records.h"
#include "shared/records/host_records.h"
#include "shared/records/tic_parser.h"

namespace marl::fuzz {
namespace {

// ---- TIC parser -------------------------------------------------------------------------------

struct SingleField {
    // Goes into the failure messages only; the matching uses keyword.
    std::string_view name;
    // A pointer to member, so one loop can read the same field from the parsed, the expected and
    // the reparsed record.
    std::string TicRecord::*field;
    // Ends in a blank that belongs to the match: a line "Area" alone does not start with "Area ".
    std::string_view keyword;
    // True where the parser upper-cases what follows the keyword. Such a value need not occur in
    // the input as written, so it is searched for with both sides upper-cased.
    bool upper_value;
};

constexpr std::array<SingleField, 12> kSingleFields{{
    {"area", &TicRecord::area, "Area", false},
    {"file", &TicRecord::file, "File", false},
    {"desc", &TicRecord::desc, "Desc", false},
    {"origin", &TicRecord::origin, "Origin", false},
    {"from", &TicRecord::from, "From", false},
    {"pw", &TicRecord::pw, "Pw", true},
    {"crc", &TicRecord::crc, "CRC", true},
    {"replaces", &TicRecord::replaces, "Replaces", false},
    {"release", &TicRecord::release, "Release", false},
    {"size", &TicRecord::size, "Size", false},
    {"date", &TicRecord::date, "Date", false},
    {"created", &TicRecord::created, "Created", false},
}};

// A field's line in the parser's one form: the keyword in any case, one blank, then a value that
// neither starts nor ends with a blank or tab (which the parser takes off). The value, or nothing.
std::optional<std::string_view> value_after(std::string_view line, std::string_view keyword) {
    if (line.size() <= keyword.size() || upper_ascii(line.substr(0, keyword.size())) != upper_ascii(keyword) ||
        line[keyword.size()] != ' ')
        return std::nullopt;
    const std::string_view value = line.substr(keyword.size() + 1);
    constexpr std::string_view kBlanks(" \t\v\f", 4);
    if (!value.empty() && (kBlanks.find(value.front()) != std::string_view::npos ||
                           kBlanks.find(value.back()) != std::string_view::npos))
        return std::nullopt;
    return value;
}

// The keyword a peer reads on a line: a C reader's view (the line ends at a NUL), white space
// before it skipped, up to the next white space.
std::string peer_keyword(std::string_view line) {
    line = line.substr(0, line.find('\0'));
    std::size_t at = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (at < line.size() && space(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !space(line[end])) ++end;
    return upper_ascii(line.substr(at, end - at));
}

bool is_known_keyword(std::string_view upper_keyword) {
    for (const SingleField& f : kSingleFields) {
        if (upper_keyword == upper_ascii(f.keyword)) return true;
    }
    return upper_keyword == "PATH" || upper_keyword == "SEENBY";
}

// A block of lines each ending in CR LF: its lines, or nothing when it does not end so.
std::optional<std::vector<std::string_view>> block_lines(std::string_view block) {
    // The views point into the block, so its string must outlive them. "Path a\r\nPath b\r\n"
    // gives two lines, while "Path a\r\nPath b" gives nullopt because the rest has no line end. An
    // empty block is valid and gives an empty list.
    std::vector<std::string_view> lines;
    while (!block.empty()) {
        const std::size_t end = block.find("\r\n");
        if (end == std::string_view::npos) return std::nullopt;
        lines.push_back(block.substr(0, end));
        block.remove_prefix(end + 2);
    }
    return lines;
}

// `taken` counts the input bytes the lines stand for: an unread line whole, a keyword line its
// keyword and value (the separators it came with are not kept).
void check_tic_block(Checker& c, std::string_view input, std::string_view name,
                     std::string_view block, std::string_view keyword, std::size_t& taken) {
    const auto lines = block_lines(block);
    if (!lines) return c.fail(std::string(name) + " block is not a run of lines ending in CR LF");
    std::size_t from = 0;  // the lines come in input order
    for (std::string_view line : *lines) {
        c.check(line.find_first_of("\r\n") == std::string_view::npos,
                std::string(name) + " line holds a line end");
        std::string_view in_input = line;
        if (keyword.empty()) {
            c.check(!is_known_keyword(peer_keyword(line)),
                    "extra line reads as a keyword to a blank- or tab-separated reader");
        } else {
            const std::optional<std::string_view> value = value_after(line, keyword);
            if (!value) return c.fail(std::string(name) + " line is not in the one keyword form");
            in_input = *value;
            taken += keyword.size();
        }
        const std::size_t at = input.find(in_input, from);
        if (at == std::string_view::npos) {
            return c.fail(std::string(name) + " line is not in the input, in order");
        }
        from = at + in_input.size();
        taken += in_input.size();
    }
}

}  // namespace

std::string run_tic_parser(Bytes data) {
    Checker c;
    const std::string_view input = as_text(data);
    const TicRecord tic = parse_tic(data);
    const std::string upper_input = upper_ascii(input);

    std::size_t taken = 0;
    for (const SingleField& f : kSingleFields) {
        const std::string& line = tic.*f.field;
        if (line.empty()) continue;
        const std::string name(f.name);
        c.check(line.find_first_of("\r\n") == std::string::npos, name + " holds a line end");
        const std::optional<std::string_view> value = value_after(line, f.keyword);
        if (!value) {
            c.fail(name + " is not its keyword, one blank and a value");
            continue;
        }
        if (f.upper_value) {
            c.check(*value == upper_ascii(*value), name + " value is not upper-cased");
            c.check(upper_input.find(upper_ascii(*value)) != std::string::npos,
                    name + " value is not in the input");
        } else {
            c.check(input.find(*value) != std::string_view::npos,
                    name + " value is not a substring of the input");
        }
        taken += f.keyword.size() + value->size();
    }
    check_tic_block(c, input, "extra", tic.extra, "", taken);
    check_tic_block(c, input, "path", tic.path, "Path", taken);
    check_tic_block(c, input, "seenby", tic.seenby, "Seenby", taken);
    check_tic_block(c, input, "more_desc", tic.more_desc, "Desc", taken);
    c.check(tic.more_desc.empty() || !tic.desc.empty(), "later Desc lines without a first one");
    c.check(taken <= input.size(), "the fields hold more bytes than the input");

    // The record written out again as lines parses back to itself: every line lands in the
    // field it came from. A last extra line closes the text, so no short line is left at the end.
    std::string again;
    for (const SingleField& f : kSingleFields) {
        if (!(tic.*f.field).empty()) again.append(tic.*f.field).append("\r\n");
        if (f.field == &TicRecord::desc) again.append(tic.more_desc);
    }
    again.append(tic.path).append(tic.seenby).append(tic.extra);
    constexpr std::string_view kCloser = "--- end of the text ---\r\n";
    again.append(kCloser);
    TicRecord expected = tic;
    expected.extra.append(kCloser);
    const TicRecord reparsed = parse_tic(as_bytes(again));
    for (const SingleField& f : kSingleFields) {
        c.check(reparsed.*f.field == expected.*f.field,
                std::string(f.name) + " changes when its line is parsed again");
    }
    c.check(reparsed.extra == expected.extra, "extra lines change when parsed again");
    c.check(reparsed.path == expected.path, "path lines change when parsed again");
    c.check(reparsed.seenby == expected.seenby, "seenby lines change when parsed again");
    c.check(reparsed.more_desc == expected.more_desc, "later Desc lines change when parsed again");

    // The echo shows the filled fields other than the password, two blanks before each, and
    // sends no control byte to a terminal: its only one is the line feed that ends each line.
    const std::string echo = tic_echo(tic);
    std::size_t echo_lines = 0;
    for (std::size_t at = 0; at < echo.size(); ++echo_lines) {
        c.check(echo.compare(at, 2, "  ") == 0, "echo line does not start with two blanks");
        const std::size_t end = echo.find('\n', at);
        if (end == std::string::npos) {
            c.fail("echo does not end in a line end");
            break;
        }
        for (std::size_t k = at; k < end; ++k) {
            const auto byte = static_cast<unsigned char>(echo[k]);
            c.check(byte >= 0x20 && byte != 0x7F, "echo holds a raw control byte");
        }
        at = end + 1;
    }
    c.check(echo_lines <= kSingleFields.size() - 1, "echo shows more lines than fields");
    return c.result();
}

// ---- Configuration files --------------------------------------------------------------------

namespace {

// The first `size` bytes of the input, zero-padded when it is shorter.
std::vector<std::uint8_t> padded_prefix(Bytes data, std::size_t size) {
    // The buffer starts as zeros and the copy is limited by both lengths. For a size of 4, the
    // input 1 2 gives 1 2 0 0, and 1 2 3 4 5 6 gives 1 2 3 4.
    std::vector<std::uint8_t> out(size, 0);
    std::copy_n(data.begin(), std::min(size, data.size()), out.begin());
    return out;
}

// Different lengths compare unequal, so an encoder that writes too few or too many bytes fails
// too. Arguments may be temporaries, because they live until the call's full expression ends.
bool same_bytes(Bytes a, Bytes b) { return std::ranges::equal(a, b); }

}  // namespace

std::string run_config_files(Bytes data) {
    Checker c;
    // Every byte of a record is kept, so decoding and encoding give the bytes back: zero-padded
    // where the file is short, cut where it is longer than the readers read.
    c.check(same_bytes(encode_dir_tic(decode_dir_tic(data)), padded_prefix(data, TICDIR::kSize)),
            "DIR.TIC does not encode back to its bytes");
    c.check(same_bytes(encode_nodes_tic(decode_nodes_tic(data)), padded_prefix(data, 3200)),
            "NODES.TIC does not encode back to its bytes");
    const std::vector<TICAREA> areas = decode_areas_tic(data);
    // The file is a list of equal records, and a partial one at the end is not decoded. If kSize
    // were 100, an input of 250 bytes would give whole = 200 and two records, and the last 50
    // bytes would take no part in the comparison.
    const std::size_t whole = data.size() - data.size() % TICAREA::kSize;
    c.check(areas.size() == whole / TICAREA::kSize, "AREAS.TIC record count");
    c.check(same_bytes(encode_areas_tic(areas), data.first(whole)),
            "AREAS.TIC does not encode back to its bytes");
    for (const TICAREA& area : areas) {
        // The byte comparison above cannot notice a text that runs on into the next field, so the
        // lengths of the texts are held to limits of their own.
        c.check(area.name.str().size() <= 9 && area.move.str().size() <= 61 &&
                    area.ivr.str().size() <= 31,
                "an AREAS.TIC text reaches past its field");
    }
    return c.result();
}

// ---- Host BBS records -------------------------------------------------------------------------

namespace {

// Reading past the end gives zero, so a short input acts like one padded with zeros and the
// expected values are defined for inputs of any length, empty ones included.
std::uint8_t byte_at(Bytes data, std::size_t i) { return i < data.size() ? data[i] : 0; }

// A length-prefixed text as read: at most its count and the field's room, ended early by a NUL
// or the end of a short buffer, and made of the bytes after the count.
void check_length_prefixed(Checker& c, std::string_view name, Bytes data, std::size_t offset,
                           std::size_t width, const std::string& text) {
    // The width includes the count byte, which leaves width - 1 for text, and must therefore be at
    // least 1. With a width of 13 and a count of 200, 12 bytes are looked at; with a count of 4
    // and the bytes A B NUL C, the text is "AB".
    const std::size_t count = std::min<std::size_t>(byte_at(data, offset), width - 1);
    std::string expected;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = byte_at(data, offset + 1 + i);
        if (b == 0) break;
        expected.push_back(static_cast<char>(b));
    }
    c.check(text == expected, std::string(name) + " is not the bytes of its field");
}

// Callers compare decoded fields instead of raw bytes, because bytes after a NUL or beyond the
// count are no part of a text and could not be told from it. The encoded bytes are held in a local
// so that they exist throughout the decode.
template <typename Record>
Record decode_again(const Record& r) {
    const auto bytes = r.encode();
    return Record::decode(bytes);
}

}  // namespace

// Reads the same input as four unrelated records, each from its first byte. The input goes in
// unpadded, so the decoders also meet buffers that end before or inside a field.
std::string run_host_records(Bytes data) {
    Checker c;
    const ConfigRecord config = ConfigRecord::decode(data);
    check_length_prefixed(c, "FilePath", data, ConfigRecord::kFilePath,
                          ConfigRecord::kFilePathWidth, config.FilePath);
    check_length_prefixed(c, "FastIndexPath", data, ConfigRecord::kFastIndexPath,
                          ConfigRecord::kFastIndexPathWidth, config.FastIndexPath);
    const ConfigRecord config_again = decode_again(config);
    c.check(config_again.FilePath == config.FilePath &&
                config_again.FastIndexPath == config.FastIndexPath,
            "CONFIG.IVR changes through encode and decode");

    const ConstantFileRecord constant = ConstantFileRecord::decode(data);
    // The low byte comes first: 0x34 followed by 0x12 gives 0x1234. A missing byte counts as zero.
    c.check(constant.MaxFile == (byte_at(data, ConstantFileRecord::kMaxFile) |
                                 (byte_at(data, ConstantFileRecord::kMaxFile + 1) << 8)),
            "MaxFile is not the little-endian word at its offset");
    c.check(decode_again(constant).MaxFile == constant.MaxFile,
            "CONSTANT.IVR changes through encode and decode");

    const FilesIvrRecord files = FilesIvrRecord::decode(data);
    check_length_prefixed(c, "FILES.IVR Name", data, FilesIvrRecord::kName,
                          FilesIvrRecord::kNameWidth, files.Name);
    c.check(decode_again(files).Name == files.Name, "FILES.IVR changes through encode and decode");

    const FilePathRecord path = FilePathRecord::decode(data);
    check_length_prefixed(c, "FILEPATH.IVR FilePath", data, FilePathRecord::kFilePath,
                          FilePathRecord::kFilePathWidth, path.FilePath);
    c.check(decode_again(path).FilePath == path.FilePath,
            "FILEPATH.IVR changes through encode and decode");
    return c.result();
}

// ---- Host file base records -------------------------------------------------------------------

std::string run_file_base_records(Bytes data) {
    Checker c;
    // The decoders take whole records; a shorter input stands for a record ending in zeros.
    const std::vector<std::uint8_t> line_bytes = padded_prefix(data, FileLineRecord::kSize);
    const FileLineRecord line = FileLineRecord::decode(line_bytes);
    check_length_prefixed(c, "FileName", line_bytes, FileLineRecord::kFileName,
                          FileLineRecord::kFileNameWidth, line.FileName);
    check_length_prefixed(c, "Uploader", line_bytes, FileLineRecord::kUploader,
                          FileLineRecord::kUploaderWidth, line.Uploader);
    // Only the number ranges are compared with the input bytes. The texts are left to the
    // comparison of decoded records further down, since what follows a text in its field is not
    // part of its value.
    const auto line_encoded = line.encode();
    // The numbers come back byte for byte; FreeSpace is written as zeros.
    for (const auto& [offset, width] : std::initializer_list<std::pair<std::size_t, std::size_t>>{
             {FileLineRecord::kFltStart, 7}, {FileLineRecord::kFilePath, 15}}) {
        c.check(std::equal(line_bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                           line_bytes.begin() + static_cast<std::ptrdiff_t>(offset + width),
                           line_encoded.begin() + static_cast<std::ptrdiff_t>(offset)),
                "FLH record numbers do not encode back to their bytes");
    }
    // FreeSpace runs to the end of the record, and what the input held there does not matter.
    c.check(std::all_of(line_encoded.begin() + FileLineRecord::kFreeSpace, line_encoded.end(),
                        [](std::uint8_t b) { return b == 0; }),
            "FLH FreeSpace is not written as zeros");
    // Compares the whole record with its own ==, which covers the texts that the byte ranges left
    // out.
    c.check(FileLineRecord::decode(line_encoded) == line, "FLH record changes through encode and decode");

    // Starts again from the first byte of the input, padded or cut to this record's own size.
    const std::vector<std::uint8_t> index_bytes = padded_prefix(data, FastIndexRecord::kSize);
    const FastIndexRecord index = FastIndexRecord::decode(index_bytes);
    check_length_prefixed(c, "FFIDX Name", index_bytes, FastIndexRecord::kName,
                          FastIndexRecord::kNameWidth, index.Name);
    const auto index_encoded = index.encode();
    // Everything from kFilePath to the end must come back unchanged. The name before it is covered
    // by the comparison of decoded records that follows.
    c.check(std::equal(index_bytes.begin() + FastIndexRecord::kFilePath, index_bytes.end(),
                       index_encoded.begin() + FastIndexRecord::kFilePath),
            "FFIDX numbers do not encode back to their bytes");
    c.check(FastIndexRecord::decode(index_encoded) == index,
            "FFIDX record changes through encode and decode");
    return c.result();
}

}  // namespace marl::fuzz
