/*
 * Tests the image file reader on real files in a temporary tree, where "node" is the working
 * directory and "data" the installed one. Each test writes the files it needs, opens them through
 * the same DosFs and tells images apart by their character and attribute. The last test also puts
 * an image on a scripted console.
 */
#include "shared/console/screen_images.h"

#include <gtest/gtest.h>

#include "shared/console/scripted_backend.h"
#include "shared/dos/test_tree.h"

namespace marl {
namespace {

// An image file of `images` images, each cell of image k the character 'A' + k, attribute k;
// `extra` bytes of a further, cut-off image.
std::string image_file(int images, int extra = 0) {
    std::string data;
    // The loop runs once past the last whole image; that final pass writes the cut-off one, or
    // nothing when extra is 0.
    for (int k = 0; k <= images; ++k) {
        // A cell is two bytes, so extra = 10 gives five cells; an odd count loses its last byte.
        const int cells = k < images ? 2000 : extra / 2;
        for (int i = 0; i < cells; ++i) {
            data += static_cast<char>('A' + k);
            data += static_cast<char>(k);
        }
    }
    return data;
}

class ScreenImagesTest : public ::testing::Test {
protected:
    testing::TestTree tree;
    FixedClock clock{0};
    // Declared after tree and clock because it is built from both.
    DosFs fs{tree.path("node"), DriveMap{}, clock};
    void SetUp() override {
        tree.make_dir("node");
        tree.make_dir("data");
    }
};

TEST_F(ScreenImagesTest, ReadsImageKAndZeroFillsAShortOne) {
    tree.write("node/cfgscrn.dat", image_file(2, 10));
    Result<ScreenImages> images = ScreenImages::open(fs, "cfgscrn.dat", tree.path("data"));
    ASSERT_TRUE(images) << images.status().message();
    Result<ScreenImage> second = images->read(1);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[0], 'B');
    EXPECT_EQ((*second)[3999], 1);
    Result<ScreenImage> cut = images->read(2);
    ASSERT_TRUE(cut);
    EXPECT_EQ((*cut)[8], 'C');
    EXPECT_EQ((*cut)[9], 2);
    // The cut-off image has 10 bytes, so byte 9 is the last one from the file and byte 10 is the
    // first zero.
    EXPECT_EQ((*cut)[10], 0);
    EXPECT_EQ((*cut)[3999], 0);
    // Image 7 would start at byte 28000 of an 8010-byte file; reading there succeeds and gives a
    // blank image.
    Result<ScreenImage> past = images->read(7);
    ASSERT_TRUE(past);
    EXPECT_EQ(*past, ScreenImage{});
}

TEST_F(ScreenImagesTest, WorkingDirectoryFirstThenDataDirectory) {
    // Just one image here, so reading image 1 further down would give zeros if this file were
    // still the one chosen.
    tree.write("data/hatscrn.dat", image_file(1));
    {
        Result<ScreenImages> images = ScreenImages::open(fs, "hatscrn.dat", tree.path("data"));
        ASSERT_TRUE(images) << images.status().message();
        EXPECT_EQ(images->path(), tree.path("data/hatscrn.dat"));
    }
    tree.write("node/HATSCRN.DAT", image_file(2));  // names match without regard to case
    Result<ScreenImages> images = ScreenImages::open(fs, "hatscrn.dat", tree.path("data"));
    ASSERT_TRUE(images) << images.status().message();
    Result<ScreenImage> image = images->read(1);
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)[0], 'B');  // the working directory's file, which has two images
}

TEST_F(ScreenImagesTest, MissingEverywhereNamesBothPlaces) {
    Result<ScreenImages> images = ScreenImages::open(fs, "cfgscrn.dat", tree.path("data"));
    ASSERT_FALSE(images);
    const std::string& message = images.status().message();
    EXPECT_NE(message.find("cfgscrn.dat"), std::string::npos) << message;
    EXPECT_NE(message.find(tree.path("node")), std::string::npos) << message;
    EXPECT_NE(message.find(tree.path("data")), std::string::npos) << message;
}

TEST_F(ScreenImagesTest, ShowCopiesOntoTheScreenWithThePointerHidden) {
    tree.write("node/cfgscrn.dat", image_file(3));
    Result<ScreenImages> images = ScreenImages::open(fs, "cfgscrn.dat", tree.path("data"));
    ASSERT_TRUE(images);
    ScriptedBackend backend;
    Desqview dv;
    Console con(backend, dv);
    con.mouse_start();
    con.show_pointer();
    ASSERT_TRUE(images->show(con, 2));
    EXPECT_EQ(con.screen().at(1, 1), (Cell{'C', 2}));
    EXPECT_EQ(con.screen().at(80, 25), (Cell{'C', 2}));
    // show() leaves the pointer hidden although it was visible before; bringing it back is the
    // caller's step.
    EXPECT_FALSE(con.mouse_driver().pointer_visible());
    con.show_pointer();
    EXPECT_TRUE(con.mouse_driver().pointer_visible());
}

}  // namespace
}  // namespace marl
