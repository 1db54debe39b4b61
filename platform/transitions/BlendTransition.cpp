#include "platform/transitions/BlendTransition.h"

#include <QPainter>

#include <cmath>

namespace platform {

void TBlendTransition::Draw(double progress, QImage& frame)
{
    const unsigned t = unsigned(std::lround(progress * 255.0));
    if (frame.format() == QImage::Format_RGB32) {
        // Opaque pictures: the new one drawn over the old one at partial opacity is the same
        // mix, and Qt's blending of opaque pixels runs several pixels per instruction.
        QPainter painter(&frame);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, OldPicture());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(t / 255.0);
        painter.drawImage(0, 0, NewPicture());
        return;
    }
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
