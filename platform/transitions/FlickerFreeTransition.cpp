#include "platform/transitions/FlickerFreeTransition.h"

#include <cstring>

namespace platform {

void TFlickerFreeTransition::Draw(double, QImage& frame)
{
    const FrameLines out(frame);
    const size_t bytes = size_t(frame.width()) * 4;
    ForBands(frame, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            std::memcpy(out[y], Line(OldPicture(), y), bytes);
    });
}

}  // namespace platform
