#include "platform/transitions/FlickerFreeTransition.h"

#include <cstring>

namespace platform {

void TFlickerFreeTransition::Draw(double, QImage& frame)
{
    const size_t bytes = size_t(frame.width()) * 4;
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(Line(frame, y), Line(OldPicture(), y), bytes);
}

}  // namespace platform
