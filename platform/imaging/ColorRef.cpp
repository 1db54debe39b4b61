/*
 * Swaps red and blue between 0x00BBGGRR values and Qt's colours: 0x00112233 becomes 0xFF332211.
 * The QColor forms go through the QRgb ones.
 */
#include "platform/imaging/ColorRef.h"

namespace platform {

QRgb ColorRefToRgb(COLORREF colour)
{
    return qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

COLORREF RgbToColorRef(QRgb rgb)
{
    return COLORREF(qRed(rgb)) | (COLORREF(qGreen(rgb)) << 8) | (COLORREF(qBlue(rgb)) << 16);
}

QColor ColorRefToQColor(COLORREF colour)
{
    return QColor(ColorRefToRgb(colour));
}

COLORREF QColorToColorRef(const QColor& colour)
{
    return RgbToColorRef(colour.rgb());
}

}  // namespace platform
