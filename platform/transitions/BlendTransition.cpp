#include "platform/transitions/BlendTransition.h"

#include <QPainter>

#include <cmath>

namespace platform {

void TBlendTransition::Draw(double progress, QImage& frame)
{
    const unsigned t = unsigned(std::lround(progress * 255.0));
    if (ReferenceDrawing() && frame.format() == QImage::Format_RGB32) {
        // The new picture drawn over the old one at partial opacity is the same mix; Qt's own
        // rounding may differ from ours by one level.
        QPainter painter(&frame);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, OldPicture());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(t / 255.0);
        painter.drawImage(0, 0, NewPicture());
        return;
    }
    const FrameLines out(frame);
    const int w = frame.width();
    const PixelRows& rows = Rows();
    ForBands(frame, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            rows.mix(out[y], Line(OldPicture(), y), Line(NewPicture(), y), t, w);
    });
}

}  // namespace platform
