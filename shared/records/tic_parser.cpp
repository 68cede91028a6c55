/*
 * Cuts the bytes of a TIC into lines, files each line under a field of a TicRecord, and formats
 * such a record for display. parse_tic finds the line ends and hands over one line at a time to
 * take_line, which looks the keyword up in kKeywords and stores the line as its row says. A new
 * keyword needs a row there to be parsed, while tic_echo keeps a field list of its own.
 */
#include "shared/records/tic_parser.h"

#include <array>
#include <string_view>

#include "shared/dos/wildcard.h"

namespace marl {
namespace {

enum class Treatment { Replace, ReplaceUpperValue, Append };

struct Keyword {
    std::string_view text;  // keyword with its trailing blank
    // A pointer to member, so that one loop can fill whichever field the row names.
    std::string TicRecord::*field;
    Treatment treatment;
};

// Matched in this order; the first match decides.
const std::array<Keyword, 14> kKeywords{{
    {"Area ", &TicRecord::area, Treatment::Replace},
    {"File ", &TicRecord::file, Treatment::Replace},
    {"Desc ", &TicRecord::desc, Treatment::Replace},
    {"Origin ", &TicRecord::origin, Treatment::Replace},
    {"From ", &TicRecord::from, Treatment::Replace},
    {"Pw ", &TicRecord::pw, Treatment::ReplaceUpperValue},
    {"CRC ", &TicRecord::crc, Treatment::ReplaceUpperValue},
    {"Replaces ", &TicRecord::replaces, Treatment::Replace},
    {"Release ", &TicRecord::release, Treatment::Replace},
    {"Size ", &TicRecord::size, Treatment::Replace},
    {"Date ", &TicRecord::date, Treatment::Replace},
    {"Created ", &TicRecord::created, Treatment::Replace},
    {"Path ", &TicRecord::path, Treatment::Append},
    {"Seenby ", &TicRecord::seenby, Treatment::Append},
}};

bool starts_with_keyword(std::string_view line, std::string_view keyword) {
    return line.size() >= keyword.size() && iequals(line.substr(0, keyword.size()), keyword);
}

void take_line(TicRecord& tic, std::string_view line) {
    for (const Keyword& k : kKeywords) {
        if (!starts_with_keyword(line, k.text)) continue;
        std::string& field = tic.*k.field;
        switch (k.treatment) {
            case Treatment::Replace:
                field.assign(line);
                break;
            case Treatment::ReplaceUpperValue:
                field.assign(line);
                // Starts behind the keyword, which keeps its case: "pw secret" is stored as "pw
                // SECRET".
                for (std::size_t i = k.text.size(); i < field.size(); ++i) {
                    field[i] = ascii_upper(field[i]);
                }
                break;
            case Treatment::Append:
                field.append(line).append("\r\n");
                break;
        }
        return;
    }
    // Empty lines match no keyword either, so each is kept here as a bare CR LF.
    tic.extra.append(line).append("\r\n");
}

}  // namespace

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
        const std::string_view shown(field->c_str());  // up to a NUL, as "%s" prints it
        if (shown.empty()) continue;
        out.append("  ").append(shown).append("\n");
    }
    return out;
}

}  // namespace marl
