#include "shared/records/tic_parser.h"

#include <array>
#include <string_view>

#include "shared/dos/wildcard.h"
#include "shared/records/toml_text.h"

namespace marl {
namespace {

enum class Treatment { Replace, ReplaceUpperValue, Append };

struct Keyword {
    std::string_view text;
    std::string TicRecord::*field;
    Treatment treatment;
};

const std::array<Keyword, 14> kKeywords{{
    {"Area", &TicRecord::area, Treatment::Replace},
    {"File", &TicRecord::file, Treatment::Replace},
    {"Desc", &TicRecord::desc, Treatment::Replace},
    {"Origin", &TicRecord::origin, Treatment::Replace},
    {"From", &TicRecord::from, Treatment::Replace},
    {"Pw", &TicRecord::pw, Treatment::ReplaceUpperValue},
    {"CRC", &TicRecord::crc, Treatment::ReplaceUpperValue},
    {"Replaces", &TicRecord::replaces, Treatment::Replace},
    {"Release", &TicRecord::release, Treatment::Replace},
    {"Size", &TicRecord::size, Treatment::Replace},
    {"Date", &TicRecord::date, Treatment::Replace},
    {"Created", &TicRecord::created, Treatment::Replace},
    {"Path", &TicRecord::path, Treatment::Append},
    {"Seenby", &TicRecord::seenby, Treatment::Append},
}};

// The blanks of a line: what C's isspace() takes within a line, so that no reader splitting on
// blanks, tabs or any white space sees a keyword where this parser sees none.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

void take_line(TicRecord& tic, std::string_view line) {
    const TicLineParts parts = split_tic_line(line);
    for (const Keyword& k : kKeywords) {
        if (!iequals(parts.keyword, k.text)) continue;
        // The line in its one form: the keyword as it came, one blank, the value.
        std::string normal;
        normal.reserve(parts.keyword.size() + 1 + parts.value.size());
        normal.append(parts.keyword).append(" ");
        for (const char c : parts.value) {
            normal += k.treatment == Treatment::ReplaceUpperValue ? ascii_upper(c) : c;
        }
        std::string& field = tic.*k.field;
        if (k.treatment == Treatment::Append) {
            field.append(normal).append("\r\n");
        } else {
            field = std::move(normal);
        }
        return;
    }
    tic.extra.append(line).append("\r\n");
}

}  // namespace

TicLineParts split_tic_line(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && is_blank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_blank(line[at]) && line[at] != '\0') ++at;
    const std::string_view keyword = line.substr(start, at - start);
    while (at < line.size() && (is_blank(line[at]) || line[at] == '\0')) ++at;
    return {keyword, line.substr(at)};
}

TicRecord parse_tic(std::span<const std::uint8_t> data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    TicRecord tic;
    std::size_t pos = 0;
    while (text.size() - pos >= 3) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            take_line(tic, text.substr(pos));
            break;
        }
        take_line(tic, text.substr(pos, end - pos));
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return tic;
}

std::string tic_echo(const TicRecord& tic) {
    std::string out;
    for (const std::string* field : {&tic.area, &tic.file, &tic.desc, &tic.origin, &tic.from,
                                     &tic.crc, &tic.replaces, &tic.release, &tic.size, &tic.date,
                                     &tic.created}) {
        if (field->empty()) continue;
        out.append("  ").append(shown_on_one_line(*field)).append("\n");
    }
    return out;
}

}  // namespace marl
