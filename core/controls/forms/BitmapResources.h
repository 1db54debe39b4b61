#pragma once
#include <QImage>
#include <QString>

// The program's named bitmaps ("HEADER_LEFT", "BTN_BLANK", "MINIICON_1"...), compiled in with
// the shared controls. A null image when there is no bitmap of that name.
QImage LoadBitmapResource(const QString& name);
