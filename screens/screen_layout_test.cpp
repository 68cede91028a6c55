// Checks the compiled screen images against the programs' hit tests and value positions: every
// hot spot holds its label (so a click on a label does what the label says), and every value a
// program writes lands on blank cells (so no label is overwritten or cut).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared/console/cp437.h"
#include "shared/console/screen_buffer.h"

namespace marl {
namespace {

enum class Images { Cfg, Hat };

const std::vector<std::uint8_t>& file_bytes(Images which) {
    static const auto load = [](const char* path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    };
    static const std::vector<std::uint8_t> cfg = load(MARL_CFGSCRN_PATH);
    static const std::vector<std::uint8_t> hat = load(MARL_HATSCRN_PATH);
    return which == Images::Cfg ? cfg : hat;
}

ScreenBuffer image(Images which, int k) {
    const auto& bytes = file_bytes(which);
    ScreenBuffer screen;
    const std::size_t start = kScreenImageSize * static_cast<std::size_t>(k);
    if (bytes.size() >= start + kScreenImageSize) {
        screen.load(std::span<const std::uint8_t>(bytes).subspan(start, kScreenImageSize));
    }
    return screen;
}

// Columns x1..x2 of row y as UTF-8, blanks trimmed at both ends.
std::string label_at(const ScreenBuffer& screen, int y, int x1, int x2) {
    std::string text;
    for (int x = x1; x <= x2; ++x) text += cp437_to_utf8(screen.at(x, y).ch);
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool is_word_char(const ScreenBuffer& screen, int x, int y) {
    if (!ScreenBuffer::in_range(x, y)) return false;
    const auto ch = screen.at(x, y).ch;
    return ch < 0x80 && std::isalnum(ch);
}

const char* name(Images which) { return which == Images::Cfg ? "cfgscrn.dat" : "hatscrn.dat"; }

TEST(ScreenImages, FilesHoldTheirImagesAndTheUnusedSlotIsEmpty) {
    EXPECT_EQ(file_bytes(Images::Cfg).size(), 9 * kScreenImageSize);
    EXPECT_EQ(file_bytes(Images::Hat).size(), 2 * kScreenImageSize);
    EXPECT_EQ(image(Images::Cfg, 1), ScreenBuffer{});
    // Both programs page through their areas on the same list.
    EXPECT_EQ(image(Images::Cfg, 5), image(Images::Hat, 1));
}

struct HotSpot {
    Images file;
    int image;
    int row, first, last;  // the columns the program's hit test takes
    std::string label;     // what the image shows there (blanks around it trimmed)
};

std::vector<HotSpot> hot_spots() {
    using enum Images;
    std::vector<HotSpot> spots = {
        // Main menu, row 1.
        {Cfg, 0, 1, 2, 14, "F1 Area Setup"},
        {Cfg, 0, 1, 17, 29, "F2 Node Setup"},
        {Cfg, 0, 1, 32, 44, "F3 Directory"},
        {Cfg, 0, 1, 47, 53, "F4 Exit"},
        // Area form.
        {Cfg, 2, 1, 2, 12, "F1 Area Tag"},
        {Cfg, 2, 1, 14, 25, "F2 Directory"},
        {Cfg, 2, 1, 27, 37, "F3 BBS Area"},
        {Cfg, 2, 1, 39, 53, "F4 Linked Nodes"},
        {Cfg, 2, 1, 55, 66, "F5 Area List"},
        {Cfg, 2, 1, 68, 72, "[Ins]"},
        {Cfg, 2, 1, 74, 78, "[Del]"},
        {Cfg, 2, 3, 3, 27, "Area tag .......:"},
        {Cfg, 2, 4, 3, 64, "Directory ......:"},
        {Cfg, 2, 5, 3, 39, "BBS file area ..:"},
        {Cfg, 2, 3, 79, 79, "↑"},
        {Cfg, 2, 5, 79, 79, "↓"},
        // Ivora file-area picker.
        {Cfg, 3, 2, 60, 60, "↑"},
        {Cfg, 3, 21, 60, 60, "↓"},
        {Cfg, 3, 23, 56, 61, "[NONE]"},
        // Node-link screen and node list: the page marks.
        {Cfg, 4, 2, 79, 79, "↑"},
        {Cfg, 4, 22, 79, 79, "↓"},
        {Cfg, 6, 2, 79, 79, "↑"},
        {Cfg, 6, 22, 79, 79, "↓"},
        // Area list.
        {Cfg, 5, 2, 49, 49, "↑"},
        {Cfg, 5, 21, 49, 49, "↓"},
        // Node form.
        {Cfg, 7, 9, 3, 16, "F1 Node Addr."},
        {Cfg, 7, 9, 19, 29, "F2 Own Addr"},
        {Cfg, 7, 9, 32, 47, "F3 Password"},
        {Cfg, 7, 9, 50, 63, "F4 Delete Node"},
        {Cfg, 7, 11, 3, 43, "Node address ........:"},
        {Cfg, 7, 12, 3, 43, "Own address (AKA) ...:"},
        {Cfg, 7, 13, 3, 33, "Password ............:"},
        // Directory form.
        {Cfg, 8, 9, 3, 24, "F1 Netmail Directory"},
        {Cfg, 8, 9, 27, 48, "F2 Inbound Directory"},
        {Cfg, 8, 11, 3, 76, "Netmail:"},
        {Cfg, 8, 12, 3, 76, "Inbound:"},
        // Hatch form: the key legend, and the field labels left of the values.
        {Hat, 0, 1, 2, 8, "F1 Area"},
        {Hat, 0, 1, 11, 22, "F2 Area List"},
        {Hat, 0, 1, 25, 31, "F3 File"},
        {Hat, 0, 1, 34, 40, "F4 Desc"},
        {Hat, 0, 1, 43, 52, "F5 Replace"},
        {Hat, 0, 1, 55, 61, "F6 Send"},
        {Hat, 0, 1, 64, 70, "F7 Quit"},
        {Hat, 0, 3, 2, 7, "Area:"},
        {Hat, 0, 4, 2, 7, "File:"},
        {Hat, 0, 5, 2, 10, "Replace:"},
        {Hat, 0, 6, 2, 7, "Desc:"},
        // Hatch area list.
        {Hat, 1, 2, 49, 49, "↑"},
        {Hat, 1, 21, 49, 49, "↓"},
    };
    // The selection keys of the twenty lines of each list, left of the entries.
    const std::string keys = "123456789ABCDEFGHIJK";
    for (int i = 0; i < 20; ++i) {
        const std::string key(1, keys[static_cast<std::size_t>(i)]);
        spots.push_back({Cfg, 3, i + 2, 18, 22, key + ")"});
        spots.push_back({Cfg, 5, i + 2, 28, 30, key});
        spots.push_back({Hat, 1, i + 2, 28, 30, key});
    }
    return spots;
}

TEST(ScreenImages, EveryHotSpotHoldsItsWholeLabel) {
    for (const auto& s : hot_spots()) {
        const ScreenBuffer screen = image(s.file, s.image);
        SCOPED_TRACE(std::string(name(s.file)) + " image " + std::to_string(s.image) + " row " +
                     std::to_string(s.row) + " columns " + std::to_string(s.first) + "-" +
                     std::to_string(s.last));
        EXPECT_EQ(label_at(screen, s.row, s.first, s.last), s.label);
        // A label running on past the range would be cut by the hit test.
        EXPECT_FALSE(is_word_char(screen, s.first - 1, s.row) &&
                     is_word_char(screen, s.first, s.row));
        EXPECT_FALSE(is_word_char(screen, s.last, s.row) &&
                     is_word_char(screen, s.last + 1, s.row));
    }
}

struct ValueField {
    Images file;
    int image;
    int col, row, width;  // where a program writes a value, and the widest value it writes
};

std::vector<ValueField> value_fields() {
    using enum Images;
    std::vector<ValueField> fields = {
        {Cfg, 2, 21, 3, 8},   {Cfg, 2, 45, 3, 5},   {Cfg, 2, 73, 3, 5},  // tag, path record, number
        {Cfg, 2, 21, 4, 60},  {Cfg, 2, 21, 5, 30},                       // directory, BBS area
        {Cfg, 4, 69, 22, 3},  {Cfg, 4, 52, 23, 29},                      // number field, questions
        {Cfg, 6, 67, 22, 5},  // number field and "%d" at 69
        {Cfg, 7, 73, 9, 5},   {Cfg, 7, 26, 11, 23}, {Cfg, 7, 26, 12, 23},  // slot, addresses
        {Cfg, 7, 26, 13, 8},  {Cfg, 7, 3, 15, 26},   // password, delete question
        {Cfg, 8, 13, 11, 60}, {Cfg, 8, 13, 12, 60},  // the two directories
        {Hat, 0, 8, 3, 8},    {Hat, 0, 8, 4, 71},   {Hat, 0, 11, 5, 12},
        {Hat, 0, 8, 6, 71},   {Hat, 0, 1, 25, 80},  // status line
    };
    for (int row = 7; row <= 23; ++row) {  // linked nodes on the area form: "RSDCH 2:250/101.0"
        fields.push_back({Cfg, 2, 3, row, 26});
        fields.push_back({Cfg, 2, 31, row, 26});
        fields.push_back({Cfg, 2, 59, row, 21});
    }
    for (int row = 2; row <= 21; ++row) {
        fields.push_back({Cfg, 3, 23, row, 36});  // "% 5d %-30.30s"
        fields.push_back({Cfg, 5, 31, row, 14});  // "%5d %-8.8s"
        fields.push_back({Hat, 1, 31, row, 14});
    }
    for (const int k : {4, 6}) {  // " %3d) %d:%d/%d.%d" in three columns of 24
        for (int row = 1; row <= 22; ++row) {
            fields.push_back({Cfg, k, 3, row, 24});
            fields.push_back({Cfg, k, 27, row, 24});
            if (row <= 20) fields.push_back({Cfg, k, 51, row, 24});
        }
    }
    return fields;
}

TEST(ScreenImages, EveryValuePositionIsBlank) {
    for (const auto& f : value_fields()) {
        const ScreenBuffer screen = image(f.file, f.image);
        for (int x = f.col; x < f.col + f.width; ++x) {
            ASSERT_EQ(screen.at(x, f.row).ch, ' ')
                << name(f.file) << " image " << f.image << ": the value at column " << f.col
                << " row " << f.row << " would cover column " << x;
        }
    }
}

}  // namespace
}  // namespace marl
