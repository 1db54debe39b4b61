#pragma once
#include <QImage>

// The eight coloured boxes (16 x 16) that mark script groups: the first eight pictures of the
// schedule icons. A null image outside 0 to 7.
QImage GroupIcon(int number);
