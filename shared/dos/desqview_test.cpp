#include "shared/dos/desqview.h"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(Desqview, NeverPresentOnLinux) {
    Desqview dv;
    dv.inDV = 0x0200;  // a stale value from an earlier test must be overwritten
    EXPECT_EQ(dv.dv_get_version(), 0);
    EXPECT_EQ(dv.inDV, 0);
    EXPECT_EQ(dv.dv_get_version(), 0);  // repeatable
    dv.dv_conio();
    EXPECT_EQ(dv.video_segment, 0xB800);
    dv.dv_pause();
}

}  // namespace
}  // namespace marl
