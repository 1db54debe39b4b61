#pragma once
// The eight coloured boxes (16 x 16) that mark script groups by their icon number (0 to 7), in the
// script editor's group tree and in the page and script picker of both editors.
#include <QColor>
#include <QImage>

// The box colour of an icon number; invalid outside 0 to 7.
QColor GroupColour(int number);
// The box on see-through pixels (32-bit with alpha); null outside 0 to 7.
QImage GroupIcon(int number);
// The box on the colour key, for pictures laid over one another by their see-through colour;
// null outside 0 to 7.
QImage GroupBoxPicture(int number, QRgb key);
