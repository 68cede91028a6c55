/*
 * Checks the CRC functions against published values, against an independent bitwise computation
 * and, for whole files, on real files in a temporary directory opened through DosFs. The rule for
 * reading a CRC text as a number is covered by a table at the end.
 */
#include "shared/records/crc32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

// A view of the caller's characters, not a copy: the text must outlive the returned span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The textbook bit-at-a-time CRC-32 (reflected 0xEDB88320, preset and final complement), an
// independent reference for the library.
std::uint32_t reference_crc(std::span<const std::uint8_t> data) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const auto byte : data) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(Crc32, PublishedValues) {
    EXPECT_EQ(crc32_update(0, bytes_of("123456789")), 0xCBF43926u);
    // No data leaves the starting value 0 unchanged.
    EXPECT_EQ(crc32_update(0, {}), 0u);
    EXPECT_EQ(crc32_update(0, bytes_of("The quick brown fox jumps over the lazy dog")),
              0x414FA339u);
    // Continued in pieces, the CRC is that of the whole.
    EXPECT_EQ(crc32_update(crc32_update(0, bytes_of("1234")), bytes_of("56789")), 0xCBF43926u);
}

class Crc32OfFile : public testing::Test {
protected:
    void SetUp() override {
        dos_ = std::make_unique<DosFs>(root_.string(), DriveMap{}, clock_);
    }

    void write(const std::string& name, const std::vector<std::uint8_t>& data) {
        test::write_file(root_ / name, data);
    }

    // Declaration order matters: root_ is initialised from temp_, and dos_, declared last, is
    // destroyed before the clock and directory it was built with.
    FixedClock clock_{0};
    const test::TempDir temp_{"marl-crc", fs::temp_directory_path()};
    const fs::path root_ = temp_.path();
    std::unique_ptr<DosFs> dos_;
};

TEST_F(Crc32OfFile, WholeFileAcrossSeveralBuffersAndFromTheCurrentPosition) {
    // Sizes around the 64 KiB buffer: one short of it, exactly it, several buffers and a tail.
    for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 3u * 65536u + 17u}) {
        std::vector<std::uint8_t> data(size);
        std::uint32_t x = 12345;
        // A fixed seed makes the data the same on every run; the top byte of each step is used.
        for (auto& b : data) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        write("DATA.BIN", data);
        // Opened in lower case although written as DATA.BIN, so the lookup has to ignore case.
        auto file = dos_->open("data.bin", OpenMode::Read);
        ASSERT_TRUE(file.is_ok()) << file.status().message();
        auto crc = crc32_of(*file);
        ASSERT_TRUE(crc.is_ok());
        EXPECT_EQ(*crc, reference_crc(data)) << size << " bytes";
        // The next round rewrites the file directly on the host, not through dos_, so dos_ is told
        // to forget in between.
        dos_->forget();
    }

    write("DIGITS.TXT", {'x', 'x', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    auto file = dos_->open("DIGITS.TXT", OpenMode::Read);
    ASSERT_TRUE(file.is_ok());
    // Skips the two leading x's, so what remains is "123456789" and its published CRC.
    ASSERT_TRUE(file->seek(2).is_ok());
    auto crc = crc32_of(*file);
    ASSERT_TRUE(crc.is_ok());
    EXPECT_EQ(*crc, 0xCBF43926u);
}

}  // namespace
}  // namespace marl

namespace marl {
namespace {

TEST(CrcTextValue, TheLeadingHexDigitsReadAsANumber) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> value;
    };
    // The limit of eight counts significant digits only: sixteen digits with ten leading zeros
    // pass, while the nine of "1FFFFFFFF" do not. "00000000" is the value 0, but an empty text has
    // no value.
    const Case cases[] = {
        {"B382DC", 0xB382DCu},         {"00B382DC", 0xB382DCu},  {"00b382dc", 0xB382DCu},
        {"b382dc", 0xB382DCu},         {"0", 0u},                {"00000000", 0u},
        {"FFFFFFFF", 0xFFFFFFFFu},     {"B382DC junk", 0xB382DCu}, {"B382DCxyz", 0xB382DCu},
        {"0000000000B382DC", 0xB382DCu},  // leading zeros are not significant
        {"", std::nullopt},            {"xyz", std::nullopt},    {" B382DC", std::nullopt},
        {"1FFFFFFFF", std::nullopt},   {"B382DCFF00", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(crc_text_value(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace marl
