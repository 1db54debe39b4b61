/*
 * Draws a demo project's media in code, encodes it and writes it to a folder, and also builds the
 * text of a small RSS feed. One table built on first use pairs every file name with a function
 * that writes that file; listing the names only reads the table, so pictures are drawn and encoded
 * only when the writers run. Most writers make their bytes in memory and share one saving step,
 * while the video is encoded straight to its path. Random details come from generators with fixed
 * seeds, so repeated runs of a build draw the same scenes. Writing goes through the table in order
 * and stops at the first failure.
 */
#include "resources/demo/DemoMedia.h"

#include "platform/imaging/GifWriter.h"
#include "platform/imaging/Jpeg.h"
#include "platform/media/PictureEncoder.h"
#include "platform/swf/SwfWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtMath>

#include <functional>
#include <vector>

namespace demo {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A new QImage of a given size holds undefined pixels, so the fill has to come before any painting
// that does not cover the whole canvas.
QImage Canvas(int w, int h, bool alpha = false)
{
    QImage image(w, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(alpha ? Qt::transparent : Qt::black);
    return image;
}

// The gradient runs from the top to the bottom of the rectangle, not of the canvas, so stops 0 and
// 1 fall on the rectangle's own edges. Landscape relies on this to give sky and water separate
// gradients that meet at the horizon.
void FillVertical(QPainter& p, const QRectF& rect, std::initializer_list<std::pair<qreal, QColor>> stops)
{
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    for (const auto& [at, colour] : stops)
        g.setColorAt(at, colour);
    p.fillRect(rect, g);
}

// Rolling hills across the width, their tops near y.
void Hills(QPainter& p, qreal y, qreal height, const QColor& top, const QColor& bottom, qreal phase)
{
    // The shape is closed along kWidth and kHeight, so this only suits painters on canvases of
    // that full size.
    QPainterPath path(QPointF(0, kHeight));
    path.lineTo(0, y);
    const int bumps = 4;
    for (int i = 0; i < bumps; ++i) {
        // Dividing by a qreal keeps the fraction should the width not divide evenly; with four
        // bumps the joints lie 480 apart.
        const qreal x0 = kWidth * i / qreal(bumps);
        const qreal x1 = kWidth * (i + 1) / qreal(bumps);
        // The lift stays between 0 and height. It moves the curve's control point, and a quadratic
        // curve rises only half as far: with height 150, phase 0.4 and i = 0 the lift is about 104
        // and the crest stands about 52 above y. Every bump starts and ends at y, so neighbours
        // join.
        const qreal lift = height * (0.5 + 0.5 * qSin(phase + i * 1.7));
        path.quadTo((x0 + x1) / 2, y - lift, x1, y);
    }
    path.lineTo(kWidth, kHeight);
    path.closeSubpath();
    // The gradient starts at y - height, above the highest possible crest, so the top colour is
    // already slightly blended where the hill begins.
    QLinearGradient g(0, y - height, 0, kHeight);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
}

// The origin moves to the centre so that rotating the painter turns the rays about the sun. The
// turn is in degrees, and the rays share the circle evenly: 16 rays stand 22.5 degrees apart. The
// outer save and restore also give the caller back its pen and brush.
void Sun(QPainter& p, QPointF centre, qreal radius, const QColor& core, int rays, qreal turn)
{
    p.save();
    p.translate(centre);
    p.setPen(Qt::NoPen);
    QColor glow = core;
    glow.setAlpha(70);
    for (int i = 0; i < rays; ++i) {
        p.save();
        p.rotate(turn + 360.0 * i / rays);
        QPainterPath ray;
        // Rays start at 1.1 times the radius, which leaves a narrow ring of sky between them and
        // the disc, and end at 1.9 times the radius.
        ray.moveTo(radius * 1.1, -radius * 0.12);
        ray.lineTo(radius * 1.9, 0);
        ray.lineTo(radius * 1.1, radius * 0.12);
        ray.closeSubpath();
        p.fillPath(ray, glow);
        p.restore();
    }
    QRadialGradient g(QPointF(0, 0), radius);
    g.setColorAt(0, core.lighter(130));
    g.setColorAt(0.8, core);
    g.setColorAt(1, core.darker(115));
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), radius, radius);
    p.restore();
}

// Five overlapping ellipses whose offsets and radii are multiples of size, so a cloud scales as a
// whole. With alpha below 255 the overlaps come out whiter than the edges. The painter's pen and
// brush stay changed, so callers must set their own afterwards.
void Cloud(QPainter& p, QPointF at, qreal size, int alpha)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, alpha));
    const qreal parts[][3] = {{0, 0, 1.0}, {0.9, 0.15, 0.8}, {-0.9, 0.2, 0.75}, {0.35, -0.45, 0.8}, {-0.4, -0.3, 0.7}};
    for (const auto& c : parts)
        p.drawEllipse(at + QPointF(c[0] * size, c[1] * size), c[2] * size, c[2] * size * 0.8);
}

// Towers with lit windows; the same seed gives the same skyline.
void Skyline(QPainter& p, qreal base, const QColor& body, const QColor& light, quint32 seed)
{
    // Sizes, gaps and lit windows all draw from this one sequence, so an extra or missing draw
    // anywhere changes every tower after it.
    QRandomGenerator random(seed);
    // Starting left of the canvas lets the edge cut through the first tower instead of leaving a
    // gap. Widths run from 70 to 159 and heights from 140 to 399, since bounded() excludes its
    // upper limit.
    qreal x = -20;
    while (x < kWidth) {
        const qreal w = 70 + random.bounded(90);
        const qreal h = 140 + random.bounded(260);
        const QRectF tower(x, base - h, w, h + 2);
        p.fillRect(tower, body);
        // The limits keep windows, 9 wide and 13 high, inside the tower: a window starting just
        // before right - 16 still ends 7 short of the wall, and the lowest one ends at least 7
        // above the base. About 35 in 100 are lit.
        for (qreal wy = tower.top() + 14; wy < base - 20; wy += 26)
            for (qreal wx = tower.left() + 10; wx < tower.right() - 16; wx += 20)
                if (random.bounded(100) < 35)
                    p.fillRect(QRectF(wx, wy, 9, 13), light);
        x += w + 6 + random.bounded(14);
    }
}

QImage Morning()
{
    QImage image = Canvas(kWidth, kHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    FillVertical(p, image.rect(),
                 {{0, QColor(0x2b, 0x5f, 0x9e)}, {0.45, QColor(0xff, 0x9a, 0x5a)}, {0.7, QColor(0xff, 0xd2, 0x7a)},
                  {1, QColor(0xff, 0xe9, 0xb0)}});
    // The sun reaches down to 690 + 170 = 860, below the far hills' base line at 820, so it has to
    // be painted before the hills for it to rise from behind them.
    Sun(p, QPointF(1460, 690), 170, QColor(0xff, 0xc8, 0x3c), 16, 5);
    Hills(p, 820, 150, QColor(0x6d, 0xa8, 0x4a), QColor(0x2f, 0x5e, 0x2a), 0.4);
    Hills(p, 930, 110, QColor(0x4c, 0x8c, 0x3a), QColor(0x1d, 0x40, 0x1b), 2.1);
    return image;
}

QImage Afternoon()
{
    QImage image = Canvas(kWidth, kHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    FillVertical(p, image.rect(), {{0, QColor(0x2a, 0x7f, 0xdb)}, {0.75, QColor(0xbf, 0xe6, 0xff)}, {1, QColor(0xe8, 0xf6, 0xff)}});
    Sun(p, QPointF(1650, 190), 95, QColor(0xff, 0xee, 0x88), 12, 0);
    Cloud(p, QPointF(380, 230), 90, 230);
    Cloud(p, QPointF(1050, 140), 70, 200);
    Cloud(p, QPointF(1350, 420), 60, 180);
    Hills(p, 860, 80, QColor(0x8c, 0xd1, 0x5a), QColor(0x3f, 0x8f, 0x2c), 1.0);
    p.setPen(QPen(QColor(255, 255, 255, 40), 6));
    // Twelve faint lines fan out from one point on the hills' base line to the bottom edge, at x
    // from -600 to 2480; what lies outside the canvas is clipped.
    for (int i = 0; i < 12; ++i)
        p.drawLine(QPointF(kWidth / 2.0, 860), QPointF(-600 + i * 280, kHeight));
    return image;
}

QImage Evening()
{
    QImage image = Canvas(kWidth, kHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    FillVertical(p, image.rect(),
                 {{0, QColor(0x0b, 0x1a, 0x3a)}, {0.55, QColor(0x3d, 0x1f, 0x5c)}, {1, QColor(0xc2, 0x53, 0x6b)}});
    // The fixed seed keeps the stars in place from run to run. Their centres stay above 648, and
    // the highest tower possible tops out at 1080 - 399 = 681, so no star is hidden by the
    // skyline.
    QRandomGenerator random(7);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 260; ++i) {
        const qreal r = 0.8 + random.bounded(2.2);
        p.setBrush(QColor(255, 255, 240, 120 + random.bounded(135)));
        p.drawEllipse(QPointF(random.bounded(kWidth), random.bounded(kHeight * 0.6)), r, r);
    }
    QPainterPath moon;
    moon.addEllipse(QPointF(1500, 230), 110, 110);
    QPainterPath bite;
    bite.addEllipse(QPointF(1550, 200), 100, 100);
    // The crescent is cut as a path rather than by painting a dark disc over the moon, so the
    // gradient and the stars show through the bite.
    p.fillPath(moon.subtracted(bite), QColor(0xf6, 0xf1, 0xd3));
    Skyline(p, kHeight, QColor(0x14, 0x10, 0x24), QColor(0xff, 0xd8, 0x6b), 11);
    return image;
}

QImage Weekend()
{
    QImage image = Canvas(kWidth, kHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The radius is 1344 while a corner lies about 1101 from the centre, so the corners get
    // roughly 82 percent of the way to the outer colour.
    QRadialGradient g(QPointF(kWidth / 2.0, kHeight / 2.0), kWidth * 0.7);
    g.setColorAt(0, QColor(0x1f, 0xb5, 0xa8));
    g.setColorAt(1, QColor(0x3a, 0x1c, 0x71));
    p.fillRect(image.rect(), g);
    const QColor confetti[] = {QColor(0xff, 0x5d, 0x73), QColor(0xff, 0xd1, 0x4f), QColor(0x7c, 0xff, 0xb2),
                               QColor(0x6e, 0xc6, 0xff), QColor(0xff, 0xff, 0xff)};
    QRandomGenerator random(2024);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 420; ++i) {
        p.save();
        // Moving before turning makes each piece spin about its own middle, because the rectangle
        // below is centred on the origin.
        p.translate(random.bounded(kWidth), random.bounded(kHeight));
        p.rotate(random.bounded(360));
        // The bound must equal the number of confetti colours; a larger one would read past the
        // array. The balloons below take the first four of the same colours.
        p.setBrush(confetti[random.bounded(5)]);
        p.drawRect(QRectF(-9, -4, 18, 8));
        p.restore();
    }
    // Balloons on strings.
    const QPointF balloons[] = {{220, 300}, {330, 240}, {1640, 280}, {1760, 350}};
    for (int i = 0; i < 4; ++i) {
        const QPointF c = balloons[i];
        p.setPen(QPen(QColor(255, 255, 255, 160), 3));
        // The string starts at the balloon's lowest point, 95 below its centre, and leans left or
        // right by turns.
        p.drawLine(c + QPointF(0, 95), c + QPointF(i % 2 ? 30 : -30, 420));
        p.setPen(Qt::NoPen);
        // The gradient's centre sits up and to the left of the balloon's, which puts the highlight
        // there and makes the flat ellipse look round.
        QRadialGradient shine(c - QPointF(25, 30), 110);
        shine.setColorAt(0, confetti[i].lighter(160));
        shine.setColorAt(1, confetti[i]);
        p.setBrush(shine);
        p.drawEllipse(c, 75, 95);
    }
    return image;
}

QImage Studio()
{
    QImage image = Canvas(kWidth, kHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    FillVertical(p, image.rect(), {{0, QColor(0x1c, 0x22, 0x2e)}, {1, QColor(0x0c, 0x0f, 0x15)}});
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    // A spacing of 60 divides both 1920 and 1080, so the grid is made of whole squares, 32 across
    // and 18 down.
    for (int x = 0; x < kWidth; x += 60)
        p.drawLine(x, 0, x, kHeight);
    for (int y = 0; y < kHeight; y += 60)
        p.drawLine(0, y, kWidth, y);
    QRadialGradient vignette(QPointF(kWidth / 2.0, kHeight / 2.0), kWidth * 0.65);
    // Inside half the radius, 624 pixels from the middle, the picture stays untouched, because a
    // gradient holds its first colour before the first stop. A corner, about 1101 away, is
    // darkened with an alpha of about 130 of the 170 at the rim.
    vignette.setColorAt(0.5, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 170));
    p.fillRect(image.rect(), vignette);
    return image;
}

// A framed landscape for picture items: mountains mirrored in a lake.
QImage Landscape()
{
    const int w = 800, h = 500;
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    FillVertical(p, QRectF(0, 0, w, h * 0.6), {{0, QColor(0x87, 0xc5, 0xf0)}, {1, QColor(0xf3, 0xe2, 0xc4)}});
    // Draws every peak upright for flip 1 and hanging below the base for flip -1. Each row holds
    // the peak's x, its y and half its width. Reflections are shortened to 0.6 and half
    // transparent: a peak at y 120 over a base of 300 is mirrored to 300 + 180 * 0.6 = 408.
    auto mountains = [&](qreal base, qreal flip) {
        const qreal peaks[][3] = {{-50, 210, 170}, {180, 120, 220}, {430, 170, 160}, {640, 100, 210}, {900, 200, 180}};
        for (const auto& m : peaks) {
            QPainterPath path;
            path.moveTo(m[0] - m[2], base);
            path.lineTo(m[0], base - flip * (base - m[1]) * (flip > 0 ? 1 : 0.6));
            path.lineTo(m[0] + m[2], base);
            path.closeSubpath();
            p.fillPath(path, flip > 0 ? QColor(0x4a, 0x55, 0x78) : QColor(0x4a, 0x55, 0x78, 110));
        }
    };
    mountains(h * 0.6, 1);
    FillVertical(p, QRectF(0, h * 0.6, w, h * 0.4), {{0, QColor(0x5d, 0x9c, 0xc9)}, {1, QColor(0x1f, 0x4e, 0x7a)}});
    // The reflections must follow the water, whose opaque fill would cover them.
    mountains(h * 0.6, -1);
    p.setPen(QPen(QColor(255, 255, 255, 60), 2));
    // The remainders vary both ends of the ripples without a random generator: the first line, at
    // y 325, runs from x 145 to 635.
    for (int y = int(h * 0.65); y < h; y += 18)
        p.drawLine(QPointF(120 + (y % 50), y), QPointF(680 - (y % 70), y));
    p.setPen(QPen(QColor(0xf5, 0xf0, 0xe6), 16));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its outline, so a 16 wide pen on a rectangle inset by 8 covers exactly
    // the outer 16 pixels.
    p.drawRect(QRectF(8, 8, w - 16, h - 16));
    return image;
}

// Our badge: a plate, a "V" of two strokes and the name. Opaque, as picture items show pictures.
QImage Logo()
{
    QImage image = Canvas(640, 200);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient plate(0, 0, 640, 200);
    plate.setColorAt(0, QColor(0x22, 0x2f, 0x4f));
    plate.setColorAt(1, QColor(0x3b, 0x1d, 0x5e));
    p.fillRect(image.rect(), plate);
    p.setPen(QPen(QColor(255, 255, 255, 90), 6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3, 3, 634, 194));
    QLinearGradient stroke(40, 40, 170, 160);
    stroke.setColorAt(0, QColor(0xff, 0xb3, 0x47));
    stroke.setColorAt(1, QColor(0xff, 0x4f, 0x8b));
    p.setPen(QPen(QBrush(stroke), 26, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(50, 50), QPointF(105, 150), QPointF(160, 50)}));
    p.setPen(QColor(0xf4, 0xf6, 0xff));
    // If this font is not installed Qt takes another, whose letters may be wider; the name has a
    // box of 440 to fit in.
    QFont font(QStringLiteral("DejaVu Sans"), 54, QFont::Bold);
    p.setFont(font);
    p.drawText(QRectF(190, 20, 440, 160), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Vorlane"));
    return image;
}

// ---- animations ------------------------------------------------------------------------------

// Index 0 of every animation's palette is the see-through key colour, so the page shows behind.
const QRgb kKey = qRgb(255, 0, 255);

// The palette must hold kKey first and then each colour that draw uses, because RenderGif maps
// every pixel to a palette entry and a colour left out would turn into its nearest neighbour. The
// colours are therefore written twice in the functions below, and both places must change
// together.
struct Animation {
    QSize size;
    int frames;
    int delayCs;
    std::vector<QRgb> palette;                 // index 0 is kKey
    std::function<void(QPainter&, int)> draw;  // frame n on a canvas filled with kKey
};

// Frames are drawn without smoothing: a blended edge would mix in the key colour and show a fringe.
QByteArray RenderGif(const Animation& a)
{
    QList<QRgb> table(a.palette.begin(), a.palette.end());
    std::vector<platform::GifEncodeFrame> frames;
    for (int n = 0; n < a.frames; ++n) {
        QImage canvas(a.size, QImage::Format_RGB32);
        canvas.fill(kKey);
        {
            // The painter lives in its own block so that it has finished with the canvas before
            // the canvas is converted. A new one for each frame also means that transforms made by
            // draw do not add up from frame to frame.
            QPainter p(&canvas);
            a.draw(p, n);
        }
        // The flags ask for the closest palette entry without dithering, so flat areas stay flat
        // and untouched background becomes index 0, which is marked transparent below.
        const QImage indexed = canvas.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
        platform::GifEncodeFrame frame;
        frame.rect = QRect(QPoint(0, 0), a.size);
        frame.delayCs = a.delayCs;
        frame.disposal = 2;  // back to the page before the next frame
        frame.transparentIndex = 0;
        frame.indices.reserve(size_t(a.size.width()) * size_t(a.size.height()));
        // Rows are copied one at a time because QImage pads each scan line to a multiple of four
        // bytes: a 250 wide picture would have 252 byte rows, and copying the block whole would
        // slant it.
        for (int y = 0; y < indexed.height(); ++y) {
            const uchar* line = indexed.constScanLine(y);
            frame.indices.insert(frame.indices.end(), line, line + indexed.width());
        }
        frames.push_back(std::move(frame));
    }
    return platform::MakeGif(a.size, a.palette, frames, 0);
}

Animation SpinningSun()
{
    return {QSize(240, 240), 12, 8,
            {kKey, qRgb(0xff, 0xc8, 0x3c), qRgb(0xff, 0x9a, 0x2a), qRgb(0xff, 0xf0, 0xa0), qRgb(0x6b, 0x3a, 0x10)},
            [](QPainter& p, int n) {
                p.translate(120, 120);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0xff, 0x9a, 0x2a));
                for (int i = 0; i < 12; ++i) {
                    p.save();
                    // Each frame turns the rays by 7.5 degrees. Twelve frames make 90, a multiple
                    // of the 30 degrees between rays, so the step from the last frame to the first
                    // looks like any other.
                    p.rotate(n * 30.0 / 4 + i * 30.0);
                    p.drawPolygon(QPolygonF({QPointF(62, -14), QPointF(112, 0), QPointF(62, 14)}));
                    p.restore();
                }
                p.setBrush(QColor(0xff, 0xc8, 0x3c));
                p.drawEllipse(QPointF(0, 0), 64, 64);
                p.setBrush(QColor(0xff, 0xf0, 0xa0));
                p.drawEllipse(QPointF(-18, -18), 18, 18);
                p.setBrush(QColor(0x6b, 0x3a, 0x10));
                p.drawEllipse(QPointF(-22, 4), 7, 9);
                p.drawEllipse(QPointF(22, 4), 7, 9);
                p.setPen(QPen(QColor(0x6b, 0x3a, 0x10), 6, Qt::SolidLine, Qt::RoundCap));
                p.setBrush(Qt::NoBrush);
                // Qt counts arc angles in sixteenths of a degree, anticlockwise from three
                // o'clock. From 200 over 140 degrees the arc passes through the bottom of its box,
                // which makes a smile.
                p.drawArc(QRectF(-26, 2, 52, 36), 200 * 16, 140 * 16);
            }};
}

Animation BouncingBall()
{
    return {QSize(200, 300), 16, 6, {kKey, qRgb(0xff, 0x4f, 0x6b), qRgb(0xff, 0xff, 0xff), qRgb(0x33, 0x33, 0x44)},
            [](QPainter& p, int n) {
                const qreal t = n / 16.0;
                // A parabola that is 0 at frame 0 and 1 at frame 8, so y runs from 250 up to 90
                // and back, and the step from frame 15 to frame 0 continues the fall.
                const qreal height = 4 * t * (1 - t);  // up and down once per loop
                // At the top of the bounce the ball (80 high, resting on y) stays 10 below the edge.
                const qreal y = 250 - height * 160;
                // Only the landing frame is flattened. Width grows by the factor that height
                // shrinks by, about 53 by 30 instead of 40 by 40 as radii, and the centre moves
                // with it so that the ball's lowest point stays at y.
                const qreal squash = n == 0 ? 0.75 : 1.0;
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0x33, 0x33, 0x44));
                p.drawEllipse(QPointF(100, 285), 50 - height * 25, 8);
                p.setBrush(QColor(0xff, 0x4f, 0x6b));
                p.drawEllipse(QPointF(100, y - 40 * squash), 40 / squash, 40 * squash);
                p.setBrush(QColor(0xff, 0xff, 0xff));
                p.drawEllipse(QPointF(86, y - 55 * squash), 9, 9);
            }};
}

Animation Equalizer()
{
    return {QSize(260, 180), 12, 9,
            {kKey, qRgb(0x7c, 0xff, 0xb2), qRgb(0x3d, 0xd6, 0xff), qRgb(0xff, 0xd1, 0x4f), qRgb(0xff, 0x5d, 0x73)},
            [](QPainter& p, int n) {
                const QColor colours[] = {QColor(0x7c, 0xff, 0xb2), QColor(0x3d, 0xd6, 0xff), QColor(0xff, 0xd1, 0x4f),
                                          QColor(0xff, 0x5d, 0x73)};
                for (int bar = 0; bar < 8; ++bar) {
                    // One full sine wave spans the 12 frames, so the loop closes without a jump;
                    // the offset of 0.9 per bar makes the wave travel across. The level stays
                    // between 0.1 and 1, which gives 1 to 10 blocks.
                    const qreal level = 0.55 + 0.45 * qSin((n / 12.0) * 2 * M_PI + bar * 0.9);
                    const int blocks = 1 + int(level * 9);
                    // Colours change every three blocks: 0 to 2 take the first, and block 9, the
                    // highest, takes the fourth. The min keeps the index inside the array if bars
                    // ever grow taller.
                    for (int b = 0; b < blocks; ++b)
                        p.fillRect(QRectF(8 + bar * 31, 164 - b * 17, 25, 13), colours[std::min(3, b / 3)]);
                }
            }};
}

Animation Clock()
{
    return {QSize(220, 220), 12, 25,
            {kKey, qRgb(0xf4, 0xf6, 0xff), qRgb(0x22, 0x2f, 0x4f), qRgb(0xff, 0x4f, 0x8b)},
            [](QPainter& p, int n) {
                p.translate(110, 110);
                p.setPen(QPen(QColor(0x22, 0x2f, 0x4f), 10));
                p.setBrush(QColor(0xf4, 0xf6, 0xff));
                p.drawEllipse(QPointF(0, 0), 95, 95);
                for (int i = 0; i < 12; ++i) {
                    p.save();
                    p.rotate(i * 30);
                    // The marks are drawn at twelve o'clock and rotated into place; every third
                    // one is twice as long.
                    p.fillRect(QRectF(-3, -82, 6, i % 3 ? 10 : 20), QColor(0x22, 0x2f, 0x4f));
                    p.restore();
                }
                p.save();
                p.rotate(n * 30);
                p.fillRect(QRectF(-3, -75, 6, 85), QColor(0xff, 0x4f, 0x8b));
                p.restore();
                p.save();
                // The long hand goes round once in the 12 frames while this one creeps on 2.5
                // degrees a frame from 300, the ten. At frame 6 the hands stand at 180 and 315
                // degrees, half past ten.
                p.rotate(n * 2.5 + 300);
                p.fillRect(QRectF(-6, -50, 12, 56), QColor(0x22, 0x2f, 0x4f));
                p.restore();
            }};
}

// ---- video, Flash movie, web page and slides --------------------------------------------------

constexpr int kVideoFps = 25;

// Picture n of the demo video: a sky whose colours turn, a ball rolling over the hills, the
// elapsed time and a progress bar, so that a person sees at once that it plays.
QImage VideoFrame(int n)
{
    const int w = 1280, h = 720;
    // Runs from 0 to just under 1 over the video, and all movement below is derived from it, so a
    // different frame count changes the speed but not the course.
    const qreal t = qreal(n) / kDemoVideoFrames;
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // fromHsvF needs a hue between 0 and 1, which the fmod guarantees even if the start or the
    // range is changed.
    const QColor top = QColor::fromHsvF(std::fmod(0.58 + 0.35 * t, 1.0), 0.75, 0.55);
    const QColor bottom = QColor::fromHsvF(std::fmod(0.08 + 0.35 * t, 1.0), 0.55, 0.95);
    FillVertical(p, QRectF(0, 0, w, h), {{0, top}, {1, bottom}});
    // Hills that drift to the left, and a ball that rolls across them and back.
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath hills(QPointF(0, h));
        // The nearer layer sits lower, has shorter waves and shifts twice as far, 520 against 260
        // over the video, which gives an impression of depth.
        const qreal base = h * (0.72 + 0.1 * layer), shift = (layer + 1) * 260 * t;
        // The step divides the width, 1280 / 16 = 80, so the last point lies exactly on the right
        // edge.
        for (int x = 0; x <= w; x += 16)
            hills.lineTo(x, base - 40 * (1 + qSin((x + shift) / (150.0 - 40 * layer))));
        hills.lineTo(w, h);
        hills.closeSubpath();
        p.fillPath(hills, layer ? QColor(0x1d, 0x40, 0x1b) : QColor(0x4c, 0x8c, 0x3a));
    }
    // Goes from 0 to 1 and back to 0, slowing at both ends, so the ball's centre travels from x
    // 140 to 1140 and returns to where it started.
    const qreal along = 0.5 - 0.5 * qCos(2 * M_PI * t);
    // The ball bounces between the title line and the hills.
    const QPointF ball(140 + along * (w - 280), h * 0.55 - 150 * qAbs(qSin(3 * M_PI * t)));
    QRadialGradient shine(ball - QPointF(20, 25), 90);
    shine.setColorAt(0, QColor(0xff, 0xe0, 0xe8));
    shine.setColorAt(1, QColor(0xff, 0x4f, 0x6b));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawEllipse(ball, 60, 60);
    p.setPen(QColor(0xf4, 0xf6, 0xff));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 44, QFont::Bold));
    p.drawText(QRectF(60, 40, w - 120, 90), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("A video item"));
    // Whole-number division truncates to tenths of a second: picture 37 gives 370 / 25 = 14, shown
    // as 0:01.4. The minute is a fixed 0 in the text, so the display suits videos of less than a
    // minute.
    const int tenths = n * 10 / kVideoFps;
    p.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 40, QFont::Bold));
    p.drawText(QRectF(60, 40, w - 120, 90), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("0:%1.%2").arg(tenths / 10, 2, 10, QChar(u'0')).arg(tenths % 10));
    p.fillRect(QRectF(60, h - 50, w - 120, 14), QColor(255, 255, 255, 70));
    // Counting n + 1 makes the bar completely full on the last picture.
    p.fillRect(QRectF(60, h - 50, (w - 120) * (n + 1) / qreal(kDemoVideoFrames), 14), QColor(0xff, 0xd1, 0x4f));
    return image;
}

// MPEG-4 video in an AVI file, without sound, at a constant fine quantizer so that the moving
// ball leaves no trails: the decoders of the player's packages read it.
bool WriteVideo(const QString& path, QString& error)
{
    // The size has to agree with the canvas VideoFrame draws, and the frame count with the
    // kDemoVideoFrames it divides by. The gop-size in the pipeline equals kVideoFps, which allows
    // for a key picture about once a second; keep them in step.
    platform::PictureStream stream;
    stream.size = QSize(1280, 720);
    stream.fps = kVideoFps;
    stream.frames = kDemoVideoFrames;
    stream.picture = VideoFrame;
    return platform::EncodeToFile(QStringLiteral("appsrc name=pictures format=time ! videoconvert ! "
                                                 "avenc_mpeg4 pass=quant quantizer=3 gop-size=25 ! avimux ! filesink name=file"),
                                  stream, path, error);
}

// A Flash movie of coloured bars that rise and fall under a sweeping light, looping by itself
// (its last frame goes back to the first), since the player plays movies without looping.
QByteArray FlashMovie()
{
    const QSize stage(640, 360);
    const int frames = 60, bars = 8, barWidth = 56;
    const QColor colours[bars] = {QColor(0xff, 0x5d, 0x73), QColor(0xff, 0x9a, 0x5a), QColor(0xff, 0xd1, 0x4f),
                                  QColor(0x7c, 0xff, 0xb2), QColor(0x3d, 0xd6, 0xff), QColor(0x6e, 0x8c, 0xff),
                                  QColor(0xc5, 0x8c, 0xff), QColor(0xff, 0x8c, 0xd8)};
    vln::flash::SwfWriter movie(stage, 20);
    movie.Background(QColor(0x14, 0x1a, 0x3a));
    movie.RectangleShape(1, QSize(stage.width(), 24), QColor(0x22, 0x2f, 0x4f));
    movie.RectangleShape(2, QSize(90, 12), QColor(0xf4, 0xf6, 0xff));
    for (int b = 0; b < bars; ++b)
        movie.RectangleShape(10 + b, QSize(barWidth, 300), colours[b]);
    // Two whole waves fit into the 60 frames, so the jump back to the start does not show. The
    // level lies between 0.15 and 0.95, which puts a bar's top between 315 and 75. Bars are 300
    // high, so even at 75 they reach 375, past the stage's bottom at 360, and no lower edge comes
    // into view.
    auto barTop = [&](int bar, int frame) {
        const qreal level = 0.55 + 0.4 * qSin(2 * M_PI * frame / frames * 2 + bar * 0.8);
        return int(stage.height() - 300 * level);
    };
    // The light is 90 wide and starts just outside the left edge. Whole-number steps take it to x
    // 275 at frame 30 and 627 at frame 59, almost off the right edge.
    auto sweep = [&](int frame) { return QPoint(-90 + (stage.width() + 90) * frame / frames, 6); };
    movie.Place(1, 1, QPoint(0, 0)).Place(2, 2, sweep(0));
    for (int b = 0; b < bars; ++b)
        movie.Place(10 + b, 10 + b, QPoint(24 + b * 76, barTop(b, 0)));
    movie.ShowFrame();
    for (int f = 1; f < frames; ++f) {
        // Later frames pass 0 where the first one named a shape, and reuse the same first number,
        // so only the position is new.
        movie.Place(2, 0, sweep(f));
        for (int b = 0; b < bars; ++b)
            movie.Place(10 + b, 0, QPoint(24 + b * 76, barTop(b, f)));
        // The actions have to be added before the last ShowFrame to belong to that frame. The jump
        // is followed by an explicit play, since in Flash a jump to a frame leaves the movie
        // stopped there.
        if (f == frames - 1) {
            vln::flash::SwfActions again;
            again.GotoFrame(0).Op(vln::flash::kActionPlay);
            movie.Actions(again);
        }
        movie.ShowFrame();
    }
    return movie.Bytes();
}

// A local page with a clock that its script keeps, and shapes its style sheet moves. Sizes follow
// the item's size, so the page fills whatever box shows it.
QByteArray WebPage()
{
    // The raw string ends at the first closing bracket directly followed by a double quote, so
    // that pair must not occur in the page's text. The script fills the clock at once and then
    // four times a second, so a new second shows up within about 250 ms.
    return QByteArrayLiteral(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Vorlane Demo web page</title>
<style>
  html, body { margin: 0; height: 100%; overflow: hidden; }
  body { font-family: "DejaVu Sans", sans-serif; color: #f4f6ff;
         background: linear-gradient(135deg, #222f4f 0%, #3b1d5e 55%, #c2536b 100%); }
  .card { position: absolute; left: 6%; top: 10%; width: 52%; }
  h1 { font-size: 6.2vw; margin: 0 0 2vw 0; }
  p { font-size: 2.4vw; line-height: 1.35; margin: 0 0 1.4vw 0; }
  .clock { position: absolute; left: 6%; bottom: 9%; font-size: 7vw; font-weight: bold;
           font-family: "DejaVu Sans Mono", monospace; color: #ffd14f; }
  .orbit { position: absolute; right: 8%; top: 18%; width: 28vw; height: 28vw;
           border: 0.5vw solid rgba(255, 255, 255, 0.35); border-radius: 50%;
           animation: turn 6s linear infinite; }
  .orbit div { position: absolute; width: 5vw; height: 5vw; border-radius: 50%; }
  .a { background: #ff5d73; left: 11.5vw; top: -2.5vw; }
  .b { background: #7cffb2; left: -2.5vw; top: 11.5vw; }
  .c { background: #3dd6ff; left: 11.5vw; bottom: -2.5vw; }
  .d { background: #ffd14f; right: -2.5vw; top: 11.5vw; }
  @keyframes turn { to { transform: rotate(360deg); } }
</style>
</head>
<body>
  <div class="card">
    <h1>A web page</h1>
    <p>This page is an HTML file of the project's media folder.</p>
    <p>Its script keeps the clock below; its style sheet turns the circle.</p>
  </div>
  <div class="orbit"><div class="a"></div><div class="b"></div><div class="c"></div><div class="d"></div></div>
  <div class="clock" id="clock">--:--:--</div>
  <script>
    function tick() {
      const now = new Date();
      const two = (n) => String(n).padStart(2, "0");
      document.getElementById("clock").textContent =
          two(now.getHours()) + ":" + two(now.getMinutes()) + ":" + two(now.getSeconds());
    }
    tick();
    setInterval(tick, 250);
  </script>
</body>
</html>
)");
}

// One slide of the slide show: a coloured card with its number and what it shows.
QImage Slide(int number, const QColor& from, const QColor& to, const QString& caption)
{
    const int w = 1280, h = 720;
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    // Both circles reach beyond the canvas and are cut by its edge; their low alpha lets the
    // gradient show through.
    p.drawEllipse(QPointF(w * 0.82, h * 0.3), 260, 260);
    p.drawEllipse(QPointF(w * 0.1, h * 0.95), 200, 200);
    p.setPen(QColor(0xf4, 0xf6, 0xff));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 150, QFont::Bold));
    p.drawText(QRectF(90, 90, 500, 300), Qt::AlignLeft | Qt::AlignVCenter, QString::number(number));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 40, QFont::Bold));
    p.drawText(QRectF(90, 420, w - 180, 90), Qt::AlignLeft | Qt::AlignVCenter, caption);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    p.drawText(QRectF(90, 510, w - 180, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Slide %1 of %2, shown by the slide-show plug-in").arg(number).arg(kDemoSlideCount));
    return image;
}

// Slides count from 1, and number must lie between 1 and kDemoSlideCount, as the index is not
// checked. Raising that count needs a new row here: without one the extra slide would get invalid
// colours and no caption.
QImage SlidePicture(int number)
{
    const struct {
        QColor from, to;
        const char* caption;
    } slides[kDemoSlideCount] = {
        {QColor(0x2a, 0x7f, 0xdb), QColor(0x1a, 0x2f, 0x6b), "Slides follow one another"},
        {QColor(0xff, 0x9a, 0x5a), QColor(0xc2, 0x30, 0x4a), "each with its own transition"},
        {QColor(0x1f, 0xb5, 0xa8), QColor(0x1d, 0x40, 0x1b), "and its own time on screen,"},
        {QColor(0xc5, 0x8c, 0xff), QColor(0x3a, 0x1c, 0x71), "inside a part of the page."},
    };
    const auto& s = slides[number - 1];
    return Slide(number, s.from, s.to, QString::fromLatin1(s.caption));
}

// The buffer must be open before the image is saved to it. If encoding fails and writes nothing
// the result is empty, which WriteBytes reports as an error.
QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool WriteBytes(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile out(path);
    // Empty bytes count as a failed encoding and are turned away before the file is opened.
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure at
    // any of these steps leaves an earlier file as it was.
    if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    return true;
}

struct MediaFile {
    QString name;
    // Writes the file at the path; false with the reason.
    std::function<bool(const QString& path, QString& error)> write;
};

// A file whose bytes are made in memory.
MediaFile Made(const char* name, std::function<QByteArray()> make)
{
    // The maker is stored and called only when the file is written, which keeps building the table
    // cheap.
    return {QString::fromLatin1(name),
            [make](const QString& path, QString& error) { return WriteBytes(path, make(), error); }};
}

const std::vector<MediaFile>& Files()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. A file added here is both listed and written without further changes.
    static const std::vector<MediaFile> files = [] {
        std::vector<MediaFile> list = {
            Made("morning.jpg", [] { return platform::EncodeJpeg(Morning(), 88); }),
            Made("afternoon.jpg", [] { return platform::EncodeJpeg(Afternoon(), 88); }),
            Made("evening.jpg", [] { return platform::EncodeJpeg(Evening(), 88); }),
            Made("weekend.jpg", [] { return platform::EncodeJpeg(Weekend(), 88); }),
            Made("studio.jpg", [] { return platform::EncodeJpeg(Studio(), 88); }),
            Made("landscape.jpg", [] { return platform::EncodeJpeg(Landscape(), 90); }),
            Made("logo.png", [] { return Png(Logo()); }),
            Made("sun.gif", [] { return RenderGif(SpinningSun()); }),
            Made("ball.gif", [] { return RenderGif(BouncingBall()); }),
            Made("equalizer.gif", [] { return RenderGif(Equalizer()); }),
            Made("clock.gif", [] { return RenderGif(Clock()); }),
            {QString::fromLatin1(kDemoVideo), WriteVideo},
            Made(kDemoMovie, FlashMovie),
            Made(kDemoWebPage, WebPage),
        };
        // The number is captured by value because the loop variable is gone by the time the writer
        // runs.
        for (int n = 1; n <= kDemoSlideCount; ++n)
            list.push_back({DemoSlideFile(n), [n](const QString& path, QString& error) {
                                return WriteBytes(path, platform::EncodeJpeg(SlidePicture(n), 90), error);
                            }});
        return list;
    }();
    return files;
}

}  // namespace

// The table above takes its slide names from here too, so the listed and the written names cannot
// drift apart: 3 gives slide3.jpg.
QString DemoSlideFile(int number)
{
    return QStringLiteral("slide%1.jpg").arg(number);
}

QStringList DemoMediaFiles()
{
    QStringList names;
    for (const MediaFile& f : Files())
        names << f.name;
    return names;
}

// A folder that already exists is fine, as mkpath then succeeds. On a failure the files written so
// far remain and error holds the reason. Some pictures contain text, and Qt needs a
// QGuiApplication to exist before fonts are used.
bool WriteDemoMedia(const QString& folder, QString& error)
{
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Cannot make the media folder %1").arg(folder);
        return false;
    }
    for (const MediaFile& f : Files())
        if (!f.write(QDir(folder).filePath(f.name), error))
            return false;
    return true;
}

// The order matters: DemoFeedDocument pairs these titles with its descriptions by position.
QStringList DemoFeedTitles()
{
    return {QStringLiteral("This ticker reads a feed through the feed helper Feedorn"),
            QStringLiteral("The demo serves the feed itself, on 127.0.0.1"),
            QStringLiteral("Feedorn fetches it again every five minutes"),
            QStringLiteral("Each story moves the feed on as it scrolls past")};
}

QByteArray DemoFeedDocument()
{
    const QStringList descriptions = {
        QStringLiteral("Pages show the stories of RSS and Atom feeds as moving or still text."),
        QStringLiteral("run-demo.sh starts a small web server beside the database server."),
        QStringLiteral("Change the feed file and the ticker follows after the next download."),
        QStringLiteral("A still text can name a story and a field, such as its title."),
    };
    const QStringList titles = DemoFeedTitles();
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n"
                     "<title>Vorlane Demo headlines</title>\n<link>http://127.0.0.1/</link>\n"
                     "<description>The demo's own feed</description>\n";
    // Titles and descriptions are escaped so that characters such as & or < cannot break the XML.
    // value(i) yields an empty description, not an invalid access, if there are more titles than
    // descriptions.
    for (qsizetype i = 0; i < titles.size(); ++i)
        doc += "<item><title>" + titles[i].toHtmlEscaped().toUtf8() + "</title><description>" +
               descriptions.value(i).toHtmlEscaped().toUtf8() + "</description></item>\n";
    doc += "</channel>\n</rss>\n";
    return doc;
}

}  // namespace demo
