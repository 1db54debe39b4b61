#pragma once
// The engineer screen's "Please Wait..." cover as the screen shows it: it runs from silver at its
// top to black at its bottom.
#include <QColor>

namespace playnor_rig {

inline bool CoverAtTop(QRgb pixel)
{
    return qRed(pixel) >= 170 && qAbs(qRed(pixel) - qGreen(pixel)) <= 6 && qAbs(qRed(pixel) - qBlue(pixel)) <= 6;
}

}  // namespace playnor_rig
