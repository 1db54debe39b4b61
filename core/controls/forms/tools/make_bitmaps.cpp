// Draws the bitmaps that the shared controls compile in (header pieces, button strips, icons).
// Run once after changing the artwork; the PNGs it writes are committed beside the .qrc:
//   g++ -std=c++20 -fPIC make_bitmaps.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_bitmaps
//   QT_QPA_PLATFORM=offscreen /tmp/make_bitmaps core/controls/bitmaps
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

// PNG is lossless, so the quality argument affects the file size and not the pixels. The folder
// must already exist, because QImage::save() does not create it.
static void save(const QImage& img, const QString& folder, const QString& name)
{
    img.save(folder + "/" + name + ".png", "PNG", 9);
}

// Each variant starts from the same vertical gradient, so pieces of different widths match row by
// row where they meet. With middle set the bare gradient is returned, whatever logo says.
static QImage header(int w, bool logo, bool middle)
{
    QImage img(w, 50, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 50);
    g.setColorAt(0, QColor(40, 44, 58));
    g.setColorAt(1, QColor(8, 8, 12));
    p.fillRect(img.rect(), g);
    if (middle)
        return img;
    p.setRenderHint(QPainter::Antialiasing);
    if (logo) {
        p.setBrush(QColor(200, 40, 40));
        p.setPen(Qt::NoPen);
        // Both discs are centred 30 pixels from the right edge. At width 140 the outer one spans
        // columns 95 to 125, while the text box ends at column 91, so the right-aligned text stays
        // clear of it.
        p.drawEllipse(QPointF(w - 30, 25), 15, 15);
        p.setBrush(QColor(240, 240, 240));
        p.drawEllipse(QPointF(w - 30, 25), 7, 7);
        p.setPen(QColor(220, 220, 220));
        p.setFont(QFont("DejaVu Sans", 9, QFont::Bold));
        p.drawText(QRect(4, 0, w - 52, 50), Qt::AlignVCenter | Qt::AlignRight, "VORLANE");
    } else if (w > 150) {
        // The left piece: a red wedge that the caption is written over.
        QPainterPath path;
        // At width 220 the slanted edge runs from column 121 at the top to column 77 at the
        // bottom.
        path.moveTo(0, 0);
        path.lineTo(w * 0.55, 0);
        path.lineTo(w * 0.35, 50);
        path.lineTo(0, 50);
        p.fillPath(path, QColor(120, 16, 16));
    } else {
        p.setPen(QPen(QColor(90, 100, 130), 2));
        // At width 100 the strokes start at columns 10, 24 and so on up to 94; the last one would
        // reach 102 and is cut off by the image edge.
        for (int x = 10; x < w; x += 14)
            p.drawLine(x, 40, x + 8, 10);
    }
    return img;
}

// Stacks four faces of 128 x 48 in one picture, face k starting at row k * 48: plain, lighter,
// darker and grey. The transparent fill keeps the corners outside the rounded outline see-through.
static QImage buttonStrip(const QColor& base, bool arrow)
{
    const int w = 128, h = 48;
    QImage img(w, h * 4, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor faces[4] = {base, base.lighter(140), base.darker(140), QColor(110, 110, 110)};
    for (int k = 0; k < 4; ++k) {
        // Gradient coordinates belong to the whole image, so each face needs its own start: face 2
        // runs from row 96 to 144.
        QLinearGradient g(0, k * h, 0, k * h + h);
        g.setColorAt(0, faces[k].lighter(130));
        g.setColorAt(1, faces[k].darker(130));
        p.setBrush(g);
        p.setPen(QPen(QColor(20, 20, 20), 1));
        // The half-pixel offset puts the one-pixel outline exactly on a pixel column, 1 on the
        // left and 126 on the right, so antialiasing does not smear it.
        p.drawRoundedRect(QRectF(1.5, k * h + 1.5, w - 3, h - 3), 6, 6);
        if (arrow) {
            p.setBrush(QColor(255, 255, 255, 120));
            p.setPen(Qt::NoPen);
            QPolygonF tri;
            tri << QPointF(10, k * h + 16) << QPointF(22, k * h + 24) << QPointF(10, k * h + 32);
            p.drawPolygon(tri);
        }
    }
    return img;
}

static QImage topBar()
{
    QImage img(536, 61, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 536, 0);
    g.setColorAt(0, QColor(120, 16, 16));
    g.setColorAt(1, QColor(240, 240, 240));
    p.fillRect(img.rect(), g);
    // Covers the last three rows, 58 to 60, leaving 58 rows of gradient.
    p.fillRect(QRect(0, 58, 536, 3), QColor(36, 34, 34));
    return img;
}

static QImage categoryIcons()
{
    QImage img(16 * 32, 16, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int i = 0; i < 32; ++i) {
        // Spreads the hues over the 32 cells with integer division: cell 1 gets 11 and cell 31
        // gets 348.
        const QColor c = QColor::fromHsv((i * 360 / 32) % 360, 200, 220);
        p.fillRect(QRect(i * 16 + 2, 3, 12, 10), c);
        p.setPen(Qt::black);
        // A one-pixel pen draws one pixel beyond the given width and height, so 11 x 9 outlines
        // the 12 x 10 box exactly.
        p.drawRect(QRect(i * 16 + 2, 3, 11, 9));
    }
    return img;
}

static QImage miniIcon(QChar c, int index)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Steps of 47 degrees keep neighbouring icons apart in hue; index 8 wraps from 376 to 16.
    p.setBrush(QColor::fromHsv((index * 47) % 360, 180, 200));
    p.setPen(QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(Qt::white);
    p.setFont(QFont("DejaVu Sans", 7, QFont::Bold));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(c));
    return img;
}

// The picture that stands for a sound-only media file: a speaker with sound waves.
static QImage speaker()
{
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(QColor(236, 236, 240));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(48, 52, 64));
    p.drawRect(QRectF(12, 24, 10, 16));
    QPainterPath cone;
    cone.moveTo(22, 24);
    cone.lineTo(34, 12);
    cone.lineTo(34, 52);
    cone.lineTo(22, 40);
    cone.closeSubpath();
    p.drawPath(cone);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(48, 52, 64), 3, Qt::SolidLine, Qt::RoundCap));
    // Radii 8, 14 and 20 around the cone's mouth. Qt counts angles in sixteenths of a degree, so
    // each arc runs from -45 to 45 degrees and opens to the right.
    for (int r = 8; r <= 20; r += 6)
        p.drawArc(QRectF(34 - r, 32 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    return img;
}

// The mark of a synchronised page: its red channel is the mark's opacity (white on black).
static QImage syncOverlay()
{
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
    // The arcs cover 30 to 180 and 210 to 360 degrees, leaving two gaps of 30 degrees. The second
    // arrowhead is the first turned by half a circle about the centre (15, 15).
    p.drawArc(QRectF(5, 5, 20, 20), 30 * 16, 150 * 16);
    p.drawArc(QRectF(5, 5, 20, 20), 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(21, 3), QPointF(27, 11), QPointF(18, 12)}));
    p.drawPolygon(QPolygonF({QPointF(9, 27), QPointF(3, 19), QPointF(12, 18)}));
    return img;
}

int main(int argc, char** argv)
{
    // Drawing text needs Qt's font system, which requires this object even though no event loop
    // runs.
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? argv[1] : ".";
    save(header(220, false, false), folder, "HEADER_LEFT");
    save(header(4, false, true), folder, "HEADER_MIDDLE");
    save(header(100, false, false), folder, "HEADER_RIGHT");
    save(header(140, true, false), folder, "HEADERCORVALOGO");
    save(topBar(), folder, "MENU_TOPBAR");
    save(buttonStrip(QColor(70, 70, 78), false), folder, "BTN_BLANK");
    save(buttonStrip(QColor(120, 30, 30), true), folder, "BTN_MENU_LOGOUT");
    save(categoryIcons(), folder, "CATEGORY_ICONS");
    const QString chars = "123456789ABCXY";
    // The position in the string sets only the colour, the character sets the file name: 'A' at
    // index 9 gives MINIICON_A with hue 63.
    for (int i = 0; i < chars.size(); ++i)
        save(miniIcon(chars[i], i), folder, "MINIICON_" + QString(chars[i]));
    save(speaker(), folder, "SPEAKER");
    save(syncOverlay(), folder, "SYNCOVERLAYIMAGE");
    return 0;
}
