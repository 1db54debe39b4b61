#include "platform/transitions/BlendTransition.h"

#include <cmath>

namespace platform {

void TBlendTransition::Draw(double progress, QImage& frame)
{
    const unsigned t = unsigned(std::lround(progress * 255.0));
    const int w = frame.width();
    for (int y = 0; y < frame.height(); ++y) {
        const uint32_t* o = Line(OldPicture(), y);
        const uint32_t* n = Line(NewPicture(), y);
        uint32_t* out = Line(frame, y);
        for (int x = 0; x < w; ++x)
            out[x] = Mix(o[x], n[x], t);
    }
}

}  // namespace platform
