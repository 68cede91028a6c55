// Multitasker cooperation. The DOS programs asked DESQview whether it ran and, if so, wrote to its
// window buffer and gave up their time slices. No such multitasker exists on Linux: the presence
// test reports 0 and the other calls do nothing, so callers keep their DOS-shaped control flow.
#pragma once

#include <cstdint>

namespace marl {

class Desqview {
public:
    // Presence test: the version (major << 8 | minor), or 0 when not running; stored in inDV.
    std::uint16_t dv_get_version();
    // Segment of the window buffer standing for `segment`: the segment itself here.
    std::uint16_t dv_get_video_buffer(std::uint16_t segment);
    // Points console output at the window buffer: nothing to do here.
    void dv_conio();
    // Gives up the time slice: nothing to do here (input waits block instead of polling).
    void dv_pause();

    std::uint16_t inDV = 0;
    std::uint16_t video_segment = 0xB800;
};

}  // namespace marl
