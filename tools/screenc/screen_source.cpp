/*
 * Compiles a textual screen description into an image of character and colour byte pairs. The
 * source consists of legend lines, which give a letter a colour value, and one grid each for
 * characters and colours. A single pass over the lines fills the even bytes of the image from one
 * grid and the odd bytes from the other, so the grids may come in either order. Legends must
 * precede the colours grid, whose letters are looked up as they are read. The first problem ends
 * the run with an error that names the source and, where known, the line and cell.
 */
#include "tools/screenc/screen_source.h"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "shared/console/cp437.h"

namespace marl {
namespace {

// Decodes UTF-8 into code points; nullopt on a malformed or overlong sequence.
std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        // The lead byte tells how many bytes follow and holds the top bits. For C3 A9 one byte
        // follows: 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // The last byte of the sequence is at i + extra, so this keeps the loop below from reading
        // past the end of a cut-off text.
        if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((cont & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (cont & 0x3F);
        }
        static constexpr std::array<char32_t, 4> kSmallest{0, 0x80, 0x800, 0x10000};
        // Refuses a value that a shorter form could hold: C0 AF decodes to 0x2F, below the 0x80
        // that a two-byte form starts at. The upper limit stops four-byte forms past the end of
        // Unicode.
        if (cp < kSmallest[static_cast<std::size_t>(extra)] || cp > 0x10FFFF) return std::nullopt;
        out.push_back(cp);
        i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

// The lines are views into `text`, which must outlive them. Empty lines are kept so that indexes
// match line numbers, but a final line end opens no further line: "a\r\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view first_word(std::string_view line) {
    const auto end = line.find_first_of(" \t");
    return line.substr(0, end);
}

// Compiles one source per object: the legends, the image and the two seen flags are never reset.
class Compiler {
  public:
    explicit Compiler(std::string_view name) : name_(name) {}

    Result<ScreenImage> run(std::string_view text) {
        const auto lines = split_lines(text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            const std::size_t number = i + 1;
            // Applies between the sections only. Grid rows are consumed by the inner loop below,
            // where an empty line or one starting with '#' is an error.
            if (line.empty() || line.front() == '#') continue;
            const std::string_view word = first_word(line);
            Status st;
            if (word == "legend") {
                st = legend(line, number);
            } else if (word == "chars" || word == "colours") {
                if (line != word)
                    return fail(number, "nothing may follow '" + std::string(word) + "'");
                const bool is_chars = word == "chars";
                bool& seen = is_chars ? seen_chars_ : seen_colours_;
                if (seen) return fail(number, "a second '" + std::string(word) + "' grid");
                seen = true;
                // Checked before the loop, which indexes `lines` without a test of its own. With
                // the heading at index 4, at least 30 lines are needed.
                if (lines.size() - i - 1 < static_cast<std::size_t>(kScreenRows)) {
                    return fail(number,
                                "the grid needs 25 lines after '" + std::string(word) + "'");
                }
                // Advances the outer index as well, so that after the grid the outer loop goes on
                // with the line behind its last row. The test of `st` stops at the first bad row
                // and leaves its error to the return below.
                for (int row = 0; row < kScreenRows && st; ++row) {
                    ++i;
                    st = is_chars ? chars_row(lines[i], i + 1, row)
                                  : colours_row(lines[i], i + 1, row);
                }
            } else {
                return fail(number, "unknown line '" + std::string(line.substr(0, 20)) + "'");
            }
            if (!st) return st;
        }
        if (!seen_chars_) return fail(0, "no 'chars' grid");
        if (!seen_colours_) return fail(0, "no 'colours' grid");
        return image_;
    }

  private:
    // A line or column of 0 means unknown and is left out, so the text runs from "name: ..." to
    // "name:7:12: ...".
    Status fail(std::size_t line, const std::string& message, std::size_t column = 0) const {
        std::string where = std::string(name_);
        if (line > 0) where += ":" + std::to_string(line);
        if (column > 0) where += ":" + std::to_string(column);
        return Status::error(where + ": " + message);
    }

    Status legend(std::string_view line, std::size_t number) {
        // "legend X HH", then optional words.
        if (line.size() < 11 || line[6] != ' ' || line[8] != ' ' ||
            (line.size() > 11 && line[11] != ' ' && line[11] != '\t')) {
            return fail(number, "expected 'legend X HH' (a letter, then two hex digits)");
        }
        const char letter = line[7];
        // The bar is kept for the edges of a grid line, and blanks would be invisible there. The
        // limit at '~' also keeps the index into legend_ below its 128 entries.
        if (letter == '|' || letter <= ' ' || letter > '~')
            return fail(number, "unusable colour letter");
        unsigned value = 0;
        for (const char c : line.substr(9, 2)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0)
                return fail(number, "expected 'legend X HH' (a letter, then two hex digits)");
            value = value * 16 + static_cast<unsigned>(digit);
        }
        auto& slot = legend_[static_cast<unsigned char>(letter)];
        if (slot) return fail(number, std::string("colour letter '") + letter + "' defined twice");
        if (seen_colours_) return fail(number, "legends must come before the 'colours' grid");
        slot = static_cast<std::uint8_t>(value);
        return Status::ok();
    }

    // The cells between the bars of one grid line, or an error.
    Result<std::u32string> grid_cells(std::string_view line, std::size_t number) const {
        auto cells = decode_utf8(line);
        if (!cells) return fail(number, "not valid UTF-8");
        // The size test keeps a lone "|" from counting as both bars. A blank after the closing bar
        // is refused as well.
        if (cells->size() < 2 || cells->front() != U'|' || cells->back() != U'|') {
            return fail(number, "a grid line starts and ends with '|'");
        }
        cells->erase(cells->begin());
        cells->pop_back();
        // Counts code points, not bytes, so an accented letter of two bytes fills one cell.
        if (cells->size() != static_cast<std::size_t>(kScreenCols)) {
            return fail(number, "a grid line holds 80 cells between its bars, this one " +
                                    std::to_string(cells->size()));
        }
        return std::move(*cells);
    }

    Status chars_row(std::string_view line, std::size_t number, int row) {
        auto cells = grid_cells(line, number);
        if (!cells) return cells.status();
        for (int col = 0; col < kScreenCols; ++col) {
            const char32_t glyph = (*cells)[static_cast<std::size_t>(col)];
            const auto code = unicode_to_cp437(glyph);
            if (!code) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(glyph));
                // The column is the cell's number from 1, without the opening bar.
                return fail(number, std::string("no code page 437 character for ") + hex,
                            static_cast<std::size_t>(col) + 1);
            }
            image_[offset(col, row)] = *code;
        }
        return Status::ok();
    }

    Status colours_row(std::string_view line, std::size_t number, int row) {
        auto cells = grid_cells(line, number);
        if (!cells) return cells.status();
        for (int col = 0; col < kScreenCols; ++col) {
            const char32_t letter = (*cells)[static_cast<std::size_t>(col)];
            // The grid may hold any Unicode character, so the range is tested before it is used as
            // an index; one outside the table is treated like a letter without a legend.
            const std::optional<std::uint8_t>* slot =
                letter < legend_.size() ? &legend_[static_cast<std::size_t>(letter)] : nullptr;
            if (slot == nullptr || !*slot) {
                return fail(number, "colour letter without a legend",
                            static_cast<std::size_t>(col) + 1);
            }
            image_[offset(col, row) + 1] = **slot;
        }
        return Status::ok();
    }

    // Row by row, two bytes per cell: column 3 of row 2 is at 2 * (2 * 80 + 3) = 326, with its
    // colour at 327.
    static std::size_t offset(int col, int row) {
        return 2 * (static_cast<std::size_t>(row) * kScreenCols + static_cast<std::size_t>(col));
    }

    std::string_view name_;
    std::array<std::optional<std::uint8_t>, 128> legend_{};
    ScreenImage image_{};
    bool seen_chars_ = false;
    bool seen_colours_ = false;
};

}  // namespace

Result<ScreenImage> compile_screen_source(std::string_view text, std::string_view name) {
    return Compiler(name).run(text);
}

}  // namespace marl
