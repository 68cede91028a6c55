/*
 * Checks the configuration file codecs twice: on byte images in memory, and through real files in
 * a temporary directory. The in-memory tests encode known records, cut or extend the image, and
 * look at what the decoder makes of it. The on-disk tests write either through the library or
 * directly on the host and read back by the other way or under another case of the name. Together
 * they fix the rule that a short file is accepted but a missing one is an error.
 */
#include "shared/records/config_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

TEST(NodesTic, AShortFileGivesZeroSlotsForTheMissingRecords) {
    NodeTable nodes{};
    nodes[0].to = {2, 250, 101, 0};
    nodes[0].password.set("SECRET");
    nodes[1].to = {2, 250, 102, 7};
    nodes[127].to = {1, 1, 1, 1};
    const auto full = encode_nodes_tic(nodes);
    ASSERT_EQ(full.size(), 3200u);
    EXPECT_EQ(decode_nodes_tic(full), nodes);

    // Slot 0 whole, slot 1 torn after its `to` address, nothing else.
    const auto torn = decode_nodes_tic(std::span(full).first(TICNODE::kSize + 8));
    // The image was cut to 33 bytes: 25 for slot 0 and the 8 of slot 1's `to`. Slot 1's password
    // therefore comes from zero padding and reads as empty.
    EXPECT_EQ(torn[0], nodes[0]);
    EXPECT_EQ(torn[1].to, nodes[1].to);
    EXPECT_EQ(torn[1].password.str(), "");
    EXPECT_EQ(torn[127], TICNODE{});
    EXPECT_EQ(decode_nodes_tic({}), NodeTable{});

    // Bytes past the 128th record are not read.
    auto longer = full;
    // The filler is not zero, so a decoder that let the extra record reach the table would fail
    // the comparison.
    longer.resize(3200 + TICNODE::kSize, 0x55);
    EXPECT_EQ(decode_nodes_tic(longer), nodes);
}

TEST(AreasTic, ATrailingPartialRecordIsDropped) {
    std::vector<TICAREA> areas(3);
    areas[0].name.set("ONE");
    areas[1].name.set("TWO");
    areas[2].name.set("THREE");
    const auto bytes = encode_areas_tic(areas);
    ASSERT_EQ(bytes.size(), 3 * 201u);

    struct Case {
        std::size_t length;
        std::size_t areas;
    };
    // The lengths sit around multiples of 201: 200 is one byte short of a first record, 500 is two
    // records and 98 bytes over, and 603 is exactly three.
    const Case cases[] = {{0, 0}, {200, 0}, {201, 1}, {500, 2}, {603, 3}};
    for (const auto& c : cases) {
        const auto decoded = decode_areas_tic(std::span(bytes).first(c.length));
        ASSERT_EQ(decoded.size(), c.areas) << c.length << " bytes";
        for (std::size_t i = 0; i < c.areas; ++i) EXPECT_EQ(decoded[i], areas[i]);
    }
}

TEST(DirTic, AShortFileLeavesTheUnreadPartZero) {
    TICDIR dir;
    dir.mail.set("C:\\FIDO\\MAIL\\");
    dir.file.set("C:\\FIDO\\IN\\");
    const auto bytes = encode_dir_tic(dir);
    ASSERT_EQ(bytes.size(), 122u);
    EXPECT_EQ(decode_dir_tic(bytes), dir);
    // The first 61 bytes are the whole `mail` field, which leaves 9 of the 70 for `file`.
    const auto torn = decode_dir_tic(std::span(bytes).first(70));
    EXPECT_EQ(torn.mail, dir.mail);
    EXPECT_EQ(torn.file.str(), "C:\\FIDO\\I");  // the 9 bytes that were read
}

class ConfigFilesOnDisk : public testing::Test {
protected:
    void SetUp() override {
        // The drive map is empty; the tests use bare file names, which resolve against the
        // temporary root.
        dos_ = std::make_unique<DosFs>(root_.string(), DriveMap{}, clock_);
    }

    // Reads with the standard library instead of DosFs, so that a check of what was written does
    // not depend on the code under test.
    std::vector<std::uint8_t> host_bytes(const std::string& name) const {
        std::ifstream in(root_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write_host(const std::string& name, std::span<const std::uint8_t> bytes) const {
        test::write_file(root_ / name, bytes);
    }

    FixedClock clock_{0};
    const test::TempDir temp_{"marl-config", fs::temp_directory_path()};
    // Members are initialised in the order of their declaration, so `temp_` must stay above
    // `root_`, which takes its path.
    const fs::path root_ = temp_.path();
    std::unique_ptr<DosFs> dos_;
};

TEST_F(ConfigFilesOnDisk, WrittenFilesReadBackWhateverTheCaseOfTheName) {
    NodeTable nodes{};
    nodes[9].to = {2, 250, 109, 0};
    ASSERT_TRUE(write_nodes_tic(*dos_, kNodesFile, nodes).is_ok());
    // The host name is spelled in upper case here, which also checks the name under which the new
    // file was created.
    EXPECT_EQ(host_bytes("NODES.TIC"), encode_nodes_tic(nodes));
    auto read = read_nodes_tic(*dos_, "nodes.tic");
    ASSERT_TRUE(read.is_ok()) << read.status().message();
    EXPECT_EQ(*read, nodes);

    std::vector<TICAREA> areas(2);
    areas[1].name.set("TESTAREA");
    ASSERT_TRUE(write_areas_tic(*dos_, kAreasFile, areas).is_ok());
    auto read_areas = read_areas_tic(*dos_, "Areas.Tic");
    ASSERT_TRUE(read_areas.is_ok());
    EXPECT_EQ(*read_areas, areas);

    // Writing again replaces the old contents whole.
    ASSERT_TRUE(write_areas_tic(*dos_, kAreasFile, {}).is_ok());
    // An empty area list is a valid file of 0 bytes; none of the two earlier records may remain.
    EXPECT_TRUE(host_bytes("AREAS.TIC").empty());
}

TEST_F(ConfigFilesOnDisk, ShortFilesReadAsTheirDecodersSay) {
    NodeTable nodes{};
    nodes[0].to = {2, 250, 101, 0};
    const auto full = encode_nodes_tic(nodes);
    // 40 bytes hold slot 0 and 15 bytes of slot 1. Those 15 are zero, so the result equals the
    // full table. The lower-case host name must be found as NODES.TIC.
    write_host("nodes.tic", std::span(full).first(40));
    auto read_nodes = read_nodes_tic(*dos_, kNodesFile);
    ASSERT_TRUE(read_nodes.is_ok());
    EXPECT_EQ(*read_nodes, nodes);

    write_host("AREAS.TIC", std::vector<std::uint8_t>(500, 0));
    auto read_areas = read_areas_tic(*dos_, kAreasFile);
    ASSERT_TRUE(read_areas.is_ok());
    EXPECT_EQ(read_areas->size(), 2u);

    // The zeros that stand in for the missing bytes also end the text, so `mail` is exactly the 3
    // characters read.
    write_host("DIR.TIC", std::vector<std::uint8_t>{'C', ':', '\\'});
    auto read_dir = read_dir_tic(*dos_, kDirFile);
    ASSERT_TRUE(read_dir.is_ok());
    EXPECT_EQ(read_dir->mail.str(), "C:\\");
    EXPECT_EQ(read_dir->file.str(), "");
}

TEST_F(ConfigFilesOnDisk, AMissingFileIsAnError) {
    EXPECT_FALSE(read_dir_tic(*dos_, kDirFile).is_ok());
    EXPECT_FALSE(read_nodes_tic(*dos_, kNodesFile).is_ok());
    EXPECT_FALSE(read_areas_tic(*dos_, kAreasFile).is_ok());
}

}  // namespace
}  // namespace marl
