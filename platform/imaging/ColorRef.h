#pragma once
#include <QColor>
#include <QRgb>
#include <cstdint>

namespace platform {

// A colour as stored in data and passed between our units: the Windows value, red in the low byte
// (0x00BBGGRR). QImage scan lines hold 0xAARRGGBB, so every crossing goes through these.
using COLORREF = uint32_t;

// The 24-bit colour as an opaque QRgb; the top byte of the value is ignored.
QRgb ColorRefToRgb(COLORREF colour);
// The red, green and blue of a QRgb as a colour value (top byte 0).
COLORREF RgbToColorRef(QRgb rgb);
QColor ColorRefToQColor(COLORREF colour);
COLORREF QColorToColorRef(const QColor& colour);

}  // namespace platform
