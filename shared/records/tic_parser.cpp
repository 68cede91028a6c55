#include "shared/records/tic_parser.h"

#include <array>
#include <string_view>

#include "shared/dos/wildcard.h"
#include "shared/records/toml_text.h"

namespace marl {
namespace {

// Replace: the last line of the keyword wins. Append: every line kept, in order. FirstThenAppend:
// the first line fills the field, every later one is appended to `more`, in order.
enum class Treatment { Replace, ReplaceUpperValue, Append, FirstThenAppend };

struct Keyword {
    std::string_view text;
    std::string TicRecord::*field;
    Treatment treatment;
    std::string TicRecord::*more = nullptr;  // FirstThenAppend: where the later lines go
};

const std::array<Keyword, 14> kKeywords{{
    {"Area", &TicRecord::area, Treatment::Replace},
    {"File", &TicRecord::file, Treatment::Replace},
    {"Desc", &TicRecord::desc, Treatment::FirstThenAppend, &TicRecord::more_desc},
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

// The value without the blanks and tabs that end it: other processors take them off, so
// "Area NASA " names the area NASA.
std::string_view without_trailing_blanks(std::string_view value) {
    while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
    return value;
}

void take_line(TicRecord& tic, std::string_view line) {
    const TicLineParts parts = split_tic_line(line);
    for (const Keyword& k : kKeywords) {
        if (!iequals(parts.keyword, k.text)) continue;
        // The line in its one form: the keyword as it came, one blank, the value.
        const std::string_view value = without_trailing_blanks(parts.value);
        std::string normal;
        normal.reserve(parts.keyword.size() + 1 + value.size());
        normal.append(parts.keyword).append(" ");
        for (const char c : value) {
            normal += k.treatment == Treatment::ReplaceUpperValue ? ascii_upper(c) : c;
        }
        std::string& field = tic.*k.field;
        if (k.treatment == Treatment::Append) {
            field.append(normal).append("\r\n");
        } else if (k.treatment == Treatment::FirstThenAppend && !field.empty()) {
            (tic.*k.more).append(normal).append("\r\n");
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

std::vector<std::string_view> keyword_values(std::string_view block, std::string_view keyword) {
    std::vector<std::string_view> values;
    while (!block.empty()) {
        const std::size_t eol = block.find('\n');
        std::string_view line = block.substr(0, eol);
        block = eol == std::string_view::npos ? std::string_view{} : block.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const TicLineParts parts = split_tic_line(line);
        if (iequals(parts.keyword, keyword)) values.push_back(without_trailing_blanks(parts.value));
    }
    return values;
}

TicRecord parse_tic(std::span<const std::uint8_t> data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    TicRecord tic;
    std::size_t pos = 0;
    // pos never passes text.size(), so the unsigned subtraction cannot wrap. The test counts the
    // bytes left, not the length of the line: an empty line with more text behind it is still
    // taken.
    while (text.size() - pos >= 3) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            take_line(tic, text.substr(pos));
            break;
        }
        take_line(tic, text.substr(pos, end - pos));
        pos = end + 1;
        // Takes CR LF as one line end; otherwise the LF would count as an empty line and add a
        // stray CR LF to `extra`.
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
