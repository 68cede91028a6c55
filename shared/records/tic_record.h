// The TIC being handled or passed on (`tickout`).
//
// In the processor each single-line field holds the received line in one form, "<keyword> <value>"
// with the keyword in its own case (the parser has taken off the blanks before the keyword and
// put one blank between keyword and value), without its line end; readers take the value by
// skipping the keyword's fixed length (value()). `extra`, `path` and `seenby` hold whole lines, each followed by CR LF,
// in the order received. In the hatch program the fields hold bare values instead (no keyword).
// Lines are never cut: a field holds whatever arrived, however long.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marl {

struct TicRecord {
    std::string area;      // "Area "
    std::string file;      // "File "
    std::string desc;      // "Desc ": the first Desc line
    std::string origin;    // "Origin "
    std::string from;      // "From "
    std::string pw;        // "Pw ", value upper-cased
    std::string crc;       // "CRC ", value upper-cased
    std::string replaces;  // "Replaces "
    std::string release;   // "Release "
    std::string size;      // "Size "
    std::string date;      // "Date "
    std::string created;   // "Created "
    std::string extra;     // lines with no known keyword, each + "\r\n"
    std::string path;      // "Path " lines, each + "\r\n"
    std::string seenby;    // "Seenby " lines, each + "\r\n"
    std::string more_desc; // the Desc lines after the first, each + "\r\n", in order

    // The text of a stored line after its keyword of `keyword_length` characters; empty when the
    // line is shorter (a field that no line filled has an empty value).
    static std::string_view value(std::string_view line, std::size_t keyword_length) {
        return line.size() > keyword_length ? line.substr(keyword_length) : std::string_view{};
    }
    std::string_view area_name() const { return value(area, 5); }
    std::string_view file_name() const { return value(file, 5); }
    std::string_view description() const { return value(desc, 5); }
    std::string_view origin_address() const { return value(origin, 7); }
    std::string_view from_address() const { return value(from, 5); }
    std::string_view password() const { return value(pw, 3); }
    std::string_view crc_text() const { return value(crc, 4); }
    std::string_view size_text() const { return value(size, 5); }
};

}  // namespace marl
