// The multitasker shim: no DESQview runs on Linux, so the presence test always reports 0.
#include "shared/dos/desqview.h"

namespace marl {

std::uint16_t Desqview::dv_get_version() {
    inDV = 0;
    return inDV;
}

std::uint16_t Desqview::dv_get_video_buffer(std::uint16_t segment) { return segment; }

void Desqview::dv_conio() { video_segment = dv_get_video_buffer(video_segment); }

void Desqview::dv_pause() {}

}  // namespace marl
