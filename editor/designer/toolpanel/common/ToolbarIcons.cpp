/*
 * Paints the tool panel's button faces and heading strips in code. A table maps each resource name
 * to a function that draws its pictogram on a 24 x 24 grid; ToolbarButtonFaces looks the name up
 * once, paints four backgrounds one below the other and lays the scaled pictogram on each.
 * Headings need no table: their name only decides between a title strip with text and a thin plain
 * one. Nothing but the table is kept between calls, so each call paints its picture anew.
 */
#include "editor/designer/toolpanel/common/ToolbarIcons.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>
#include <map>

namespace {

const QColor kInk(40, 48, 64);
const QColor kBlue(52, 110, 190);
const QColor kGreen(40, 150, 60);
const QColor kRed(200, 45, 40);

using tPictogram = std::function<void(QPainter&)>;

// The small "+" of the insertion tools, centred at (cx, cy).
void PlusBadge(QPainter& p, qreal cx, qreal cy, const QColor& colour)
{
    // Two crossing bars, each 7 long and 2 thick, reach 3.5 to every side of the centre. At (19.5,
    // 16) the badge covers 16 to 23 across, just inside the 24 wide grid.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(cx - 3.5, cy - 1, 7, 2));
    p.drawRect(QRectF(cx - 1, cy - 3.5, 2, 7));
}

// Two overlapping squares; the one drawn last lies in front.
void StackedSquares(QPainter& p, const QColor& back, const QColor& front)
{
    // The squares share the corner from (9, 9) to (14, 14), where the second covers the first. The
    // front and back tools differ only in which of the two is blue.
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(back);
    p.drawRect(QRectF(3, 3, 11, 11));
    p.setBrush(front);
    p.drawRect(QRectF(9, 9, 12, 12));
}

void RedCross(QPainter& p)
{
    // Round caps reach 1.6 beyond the end points, so the cross covers about 4.4 to 19.6 on the
    // grid.
    p.setPen(QPen(kRed, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void DotGrid(QPainter& p, qreal radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // Steps of 4 from 4 to 20 give five rows of five dots with an equal margin on all sides.
    for (int y = 4; y <= 20; y += 4)
        for (int x = 4; x <= 20; x += 4)
            p.drawEllipse(QPointF(x, y), radius, radius);
}

// Every pictogram is drawn on a 24 x 24 grid and scaled to the wanted size.
const std::map<QString, tPictogram>& Pictograms()
{
    // Built on the first call and kept for the rest of the run, so an iterator found in it stays
    // valid and can be compared with the end() of a later call.
    static const std::map<QString, tPictogram> all{
        {QStringLiteral("TOOLBAR_CURSOR"),
         [](QPainter& p) {
             QPolygonF arrow{{6, 3}, {6, 19}, {10, 15}, {13, 21}, {15.5, 20}, {12.5, 14}, {18, 14}};
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(Qt::white);
             p.drawPolygon(arrow);
         }},
        {QStringLiteral("TOOLBAR_ADDTEXT"),
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             p.drawRect(QRectF(4, 4, 14, 3));
             p.drawRect(QRectF(9.5, 4, 3, 15));
             PlusBadge(p, 19.5, 16, kGreen);
         }},
        {QStringLiteral("TOOLBAR_ADDPIC"),
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(QColor(210, 230, 250));
             p.drawRect(QRectF(2.5, 4.5, 17, 13));
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             // The hills go over the sky and hide part of its lower frame; the sun and the badge
             // follow, so the badge lies on top of everything.
             p.drawPolygon(QPolygonF{{3, 17}, {9, 10}, {13, 14}, {15, 12}, {19, 17}});
             p.setBrush(QColor(240, 190, 40));
             p.drawEllipse(QPointF(15, 8), 1.8, 1.8);
             PlusBadge(p, 19.5, 18, kGreen.darker(120));
         }},
        {QStringLiteral("TOOLBAR_ADDVLN"),
         [](QPainter& p) {
             // A plug with its two pins.
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(kBlue);
             p.drawRoundedRect(QRectF(5, 9, 11, 9), 2, 2);
             p.setBrush(kInk);
             // The pins end at 9, where the body begins, so plug and pins read as one shape.
             p.drawRect(QRectF(7.5, 4, 2, 5));
             p.drawRect(QRectF(11.5, 4, 2, 5));
             p.setPen(QPen(kInk, 2));
             p.drawLine(QPointF(10.5, 18), QPointF(10.5, 22));
             PlusBadge(p, 19.5, 16, kGreen);
         }},
        {QStringLiteral("TOOLBAR_ADDSHAPE"),
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(QColor(240, 170, 60));
             p.drawRect(QRectF(3, 3, 10, 10));
             // Drawn second, so the circle covers the corner of the square that it overlaps.
             p.setBrush(kBlue);
             p.drawEllipse(QRectF(8, 8, 12, 12));
         }},
        {QStringLiteral("TOOLBAR_FRONT"),
         [](QPainter& p) {
             StackedSquares(p, QColor(200, 205, 215), kBlue);
         }},
        {QStringLiteral("TOOLBAR_BACK"),
         [](QPainter& p) {
             StackedSquares(p, kBlue, QColor(200, 205, 215));
         }},
        {QStringLiteral("TOOLBAR_UNDO"),
         [](QPainter& p) {
             QPainterPath path;
             // The line starts at 7, under the arrow head that spans 2 to 8, so no gap shows
             // between them.
             path.moveTo(7, 9);
             path.lineTo(15, 9);
             path.cubicTo(22, 9, 22, 20, 15, 20);
             path.lineTo(9, 20);
             p.setPen(QPen(kBlue, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             // With a brush set, drawPath would also fill the inside of the bend.
             p.setBrush(Qt::NoBrush);
             p.drawPath(path);
             p.setPen(Qt::NoPen);
             p.setBrush(kBlue);
             p.drawPolygon(QPolygonF{{2, 9}, {8, 4}, {8, 14}});
         }},
        {QStringLiteral("TOOLBAR_DELETEITEM"),
         [](QPainter& p) {
             RedCross(p);
         }},
        {QStringLiteral("TOOLBAR_PREVIEW"),
         [](QPainter& p) {
             // The screen comes first, then the play triangle inside it, then the stand below,
             // which starts at 19 because the screen ends at 18.5.
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(QColor(30, 35, 45));
             p.drawRoundedRect(QRectF(2.5, 4.5, 19, 14), 1.5, 1.5);
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen.lighter(130));
             p.drawPolygon(QPolygonF{{9.5, 8}, {9.5, 15}, {15.5, 11.5}});
             p.setBrush(kInk);
             p.drawRect(QRectF(9, 19, 6, 2));
         }},
        {QStringLiteral("TOOLBAR_RULERS"),
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1));
             p.setBrush(QColor(245, 220, 130));
             p.drawRect(QRectF(2.5, 8.5, 19, 7));
             // The marks stand at 5, 8, 11, 14 and 17. Those a multiple of 6 from the first (5, 11
             // and 17) are long and reach down to 13, the others to 11.
             for (int x = 5; x <= 19; x += 3)
                 p.drawLine(QPointF(x, 8.5), QPointF(x, (x - 5) % 6 == 0 ? 13 : 11));
         }},
        {QStringLiteral("TOOLBAR_GUIDES"),
         [](QPainter& p) {
             p.setPen(QPen(QColor(0, 170, 200), 1.6, Qt::DashLine));
             p.drawLine(QPointF(8, 2), QPointF(8, 22));
             p.drawLine(QPointF(2, 15), QPointF(22, 15));
         }},
        {QStringLiteral("TOOLBAR_GRID"),
         [](QPainter& p) {
             DotGrid(p, 1.1);
         }},
        {QStringLiteral("TOOLBAR_SNAPGRID"),
         [](QPainter& p) {
             DotGrid(p, 1.0);
             // A block held at a grid point.
             p.setPen(QPen(kInk, 1));
             p.setBrush(kBlue);
             // The block's corners lie on the dots at 8 and 16. It is drawn after the grid, so it
             // hides the dot in its middle.
             p.drawRect(QRectF(8, 8, 8, 8));
         }},
        {QStringLiteral("TOOLBAR_SNAPGUIDES"),
         [](QPainter& p) {
             p.setPen(QPen(QColor(0, 170, 200), 1.6, Qt::DashLine));
             p.drawLine(QPointF(8, 2), QPointF(8, 22));
             p.setPen(QPen(kInk, 1));
             p.setBrush(kBlue);
             // The left edge lies on the guide at 8, which shows the block as held by it.
             p.drawRect(QRectF(8, 7, 10, 10));
         }},
        {QStringLiteral("TOOLBAR_BTNSAVE"),
         [](QPainter& p) {
             p.setPen(QPen(kGreen, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF{{4, 13}, {10, 19}, {20, 5}});
         }},
        {QStringLiteral("TOOLBAR_BTNCANCEL"),
         [](QPainter& p) {
             // The ring around the cross is what tells this button from the delete button, which
             // uses the same cross.
             RedCross(p);
             p.setPen(QPen(kRed, 1.2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(2, 2, 20, 20));
         }},
    };
    return all;
}

QPixmap DrawPictogram(const tPictogram& pictogram, int size, qreal opacity)
{
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined, so it is cleared first; what the pictogram leaves out
    // then shows the button face behind it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    // The pictograms keep their grid coordinates at any size: for 18 pixels the factor is 0.75,
    // and a point at 20 lands on 15. Pen widths shrink with it.
    p.scale(size / 24.0, size / 24.0);
    pictogram(p);
    return pixmap;
}

}  // namespace

QImage ToolbarButtonFaces(const QString& resourceName, QSize size, bool pictogramAtLeft)
{
    // An empty or negative size still gives a strip at least one pixel wide and four high, since a
    // painter cannot work on a null image.
    const int w = std::max(size.width(), 1), h = std::max(size.height(), 1);
    QImage strip(w, 4 * h, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    // An unknown name is not an error: the strip then has the four backgrounds without a
    // pictogram.
    const auto found = Pictograms().find(resourceName);
    struct tFace {
        QColor fill, border;
        QPoint shift;
        qreal opacity;
    };
    // Calm at rest, warm under the pointer, sunken blue when pressed or down, faint when disabled.
    const tFace faces[4] = {{QColor(236, 240, 246), QColor(236, 240, 246), {0, 0}, 1.0},
                            {QColor(255, 233, 168), QColor(222, 170, 60), {0, 0}, 1.0},
                            {QColor(196, 212, 236), QColor(80, 110, 160), {1, 1}, 1.0},
                            {QColor(236, 240, 246), QColor(236, 240, 246), {0, 0}, 0.35}};
    // Leaves at least 2 pixels above and below in low buttons, and never goes beyond the
    // pictogram's own 24: a height of 22 gives 18, a height of 30 gives 24.
    const int icon = std::min(24, h - 4);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < 4; ++k) {
        const tFace& face = faces[k];
        // The half pixel puts the one pixel border on pixel centres, so it stays sharp under
        // antialiasing and within its own face. With a height of 24 the second face runs from 24.5
        // to 47.5.
        const QRectF band(0.5, k * h + 0.5, w - 1, h - 1);
        p.setPen(QPen(face.border, 1));
        p.setBrush(face.fill);
        p.drawRoundedRect(band, 3, 3);
        if (found == Pictograms().end())
            continue;
        const int x = pictogramAtLeft ? 4 : (w - icon) / 2;
        // The pressed face at height 22 with an 18 pixel pictogram starts at 44, so the pictogram
        // goes to 46, and its shift moves it to 47 and one pixel to the right.
        const int y = k * h + (h - icon) / 2;
        p.drawPixmap(QPoint(x, y) + face.shift, DrawPictogram(found->second, icon, face.opacity));
    }
    return strip;
}

QPixmap ToolbarHeading(const QString& resourceName, int width)
{
    // Any other name gives the thin strip without text.
    const bool title = resourceName == QLatin1String("TOOLBAR_HEADING");
    const int height = title ? 20 : 4;
    // At least one pixel wide, because painting on a null pixmap fails. The gradient then covers
    // it wholly, so it needs no clearing first.
    QPixmap pixmap(std::max(width, 1), height);
    QPainter p(&pixmap);
    QLinearGradient fade(0, 0, 0, height);
    fade.setColorAt(0, QColor(96, 131, 171));
    fade.setColorAt(1, QColor(52, 76, 110));
    p.fillRect(pixmap.rect(), fade);
    if (title) {
        QFont font = p.font();
        font.setBold(true);
        // Set in pixels, not points, so that the text fits the 20 pixel strip whatever the
        // screen's resolution.
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(pixmap.rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Toolbox"));
    }
    return pixmap;
}
