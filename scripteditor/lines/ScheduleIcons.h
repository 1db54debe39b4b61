#pragma once
// The schedule icons: one list of 16 x 16 status pictures that the script editor's trees and grids
// share, built once. Pictures 0 to 7 are the eight group icons. Each is composed from named base
// pictures (boxes, status colours, marks) laid over one another; a picture's bottom-left pixel
// gives its see-through colour.
#include <QImage>
#include <QList>
#include <QString>

class QPainter;

// The whole list (75 pictures), built on first use.
const QList<QImage>& ScheduleIcons();
// Builds the list again from the named pictures (the first use does it; a no-op after that).
void CreateScheduleIconList();
// Draws one picture with its top-left corner at x, y; nothing for an index outside the list.
void DrawScheduleIcon(QPainter& painter, int x, int y, int index);

// One of the named base pictures ("SHED_BOX1", "SHED_TICK", "KM_RED", "SITE_3"...), 16 x 16, with
// its see-through colour in the bottom-left pixel; null for a name that is not one of them.
QImage ScheduleResource(const QString& name);

// upper laid over base: every pixel of upper that differs from upper's bottom-left pixel replaces
// the pixel below. Null when the sizes differ.
QImage LayOver(const QImage& base, const QImage& upper);
// Three layers: top wins over middle where both differ from their own bottom-left pixels; where
// neither does and the base pixel is the base's bottom-left colour, the pixel becomes 0x010203.
// Null when the sizes differ.
QImage LayOver(const QImage& base, const QImage& middle, const QImage& top);
// The picture as the list keeps it: pixels of its bottom-left colour become see-through.
QImage WithSeeThroughKey(const QImage& picture);
