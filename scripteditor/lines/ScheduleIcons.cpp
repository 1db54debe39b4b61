#include "scripteditor/lines/ScheduleIcons.h"

#include "editor/library/pagelist/GroupIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 16;
// The see-through colour of the drawn pictures: a colour none of them uses.
const QRgb kKey = qRgb(255, 0, 255);

const char* const kColours[] = {"GREEN", "BLUE", "YELLOW", "RED"};
const char* const kStatuses[] = {"TICK", "WARNING", "ERROR"};

QColor StatusColour(const QString& name)
{
    if (name == QLatin1String("GREEN"))
        return QColor(40, 170, 60);
    if (name == QLatin1String("BLUE"))
        return QColor(50, 100, 210);
    if (name == QLatin1String("YELLOW"))
        return QColor(235, 200, 30);
    return QColor(210, 45, 40);
}

// A blank picture: the see-through colour everywhere. Pictures are drawn pixel-sharp (as bitmaps
// are), so that no edge pixel blends with the see-through colour.
QImage Blank()
{
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(kKey);
    return image;
}

QImage Light(QColor colour)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(colour.darker(160));
    p.setBrush(colour);
    p.drawEllipse(2, 2, 11, 11);
    p.fillRect(5, 4, 2, 2, colour.lighter(160));
    return image;
}

QImage Computer()
{
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(170, 190, 210));
    p.drawRect(1, 1, 13, 9);
    p.fillRect(6, 11, 4, 2, QColor(90, 90, 90));
    p.fillRect(3, 13, 10, 1, QColor(60, 60, 60));
    return image;
}

QImage Tick()
{
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(QPen(QColor(0, 140, 0), 2));
    p.drawLine(8, 11, 10, 13);
    p.drawLine(10, 13, 14, 7);
    return image;
}

QImage Warning()
{
    QImage image = Blank();
    QPainter p(&image);
    QPainterPath triangle;
    triangle.moveTo(11.5, 6);
    triangle.lineTo(15, 14);
    triangle.lineTo(8, 14);
    triangle.closeSubpath();
    p.setPen(QColor(120, 90, 0));
    p.setBrush(QColor(250, 210, 0));
    p.drawPath(triangle);
    p.fillRect(11, 9, 1, 3, Qt::black);
    p.fillRect(11, 13, 1, 1, Qt::black);
    return image;
}

QImage Error()
{
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(QColor(120, 0, 0));
    p.setBrush(QColor(220, 20, 20));
    p.drawEllipse(8, 7, 7, 7);
    p.setPen(Qt::white);
    p.drawLine(10, 9, 13, 12);
    p.drawLine(13, 9, 10, 12);
    return image;
}

QImage Dead(QColor colour)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawEllipse(2, 2, 11, 11);
    p.setPen(QPen(QColor(30, 30, 30), 2));
    p.drawLine(5, 5, 10, 10);
    p.drawLine(10, 5, 5, 10);
    return image;
}

QImage Deploy()
{
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(QColor(0, 40, 120));
    p.setBrush(QColor(60, 140, 255));
    p.drawPolygon(QPolygon({QPoint(1, 1), QPoint(7, 1), QPoint(4, 6)}));
    return image;
}

QImage Pause()
{
    QImage image = Blank();
    QPainter p(&image);
    p.fillRect(1, 1, 2, 6, QColor(20, 20, 20));
    p.fillRect(5, 1, 2, 6, QColor(20, 20, 20));
    return image;
}

QImage Key(QColor colour)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(colour.darker(170));
    p.setBrush(colour);
    p.drawEllipse(1, 4, 7, 7);
    p.drawRect(8, 7, 6, 2);
    p.drawRect(11, 9, 1, 2);
    p.drawRect(13, 9, 1, 2);
    return image;
}

QImage Unassigned()
{
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(2, 2, 11, 11);
    return image;
}

QImage Site(QColor colour)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setPen(colour.darker(170));
    p.setBrush(colour);
    p.drawPolygon(QPolygon({QPoint(1, 7), QPoint(7, 1), QPoint(13, 7)}));
    p.drawRect(3, 7, 8, 6);
    p.fillRect(6, 10, 2, 3, colour.darker(150));
    return image;
}

QImage Draw(const QString& name)
{
    if (name.startsWith(QLatin1String("SHED_BOX"))) {
        bool ok = false;
        const int n = name.mid(8).toInt(&ok);
        return ok && n >= 1 && n <= 8 ? GroupBoxPicture(n - 1, kKey) : QImage();
    }
    if (name.startsWith(QLatin1String("SITE_"))) {
        bool ok = false;
        const int n = name.mid(5).toInt(&ok);
        return ok && n >= 0 && n <= 7 && name.size() == 6 ? Site(GroupColour(n)) : QImage();
    }
    if (name.startsWith(QLatin1String("KM_"))) {
        const QString what = name.mid(3);
        return what == QLatin1String("DEAD") ? Key(QColor(110, 110, 110))
               : (what == QLatin1String("GREEN") || what == QLatin1String("YELLOW") || what == QLatin1String("RED"))
                   ? Key(StatusColour(what))
                   : QImage();
    }
    static const QHash<QString, QImage (*)()> kPlain = {
        {QStringLiteral("SHED_COMP"), &Computer},       {QStringLiteral("SHED_TICK"), &Tick},
        {QStringLiteral("SHED_WARNING"), &Warning},     {QStringLiteral("SHED_ERROR"), &Error},
        {QStringLiteral("SHED_DEPLOY"), &Deploy},       {QStringLiteral("SHED_PAUSE"), &Pause},
        {QStringLiteral("SHED_UNASSIGNED"), &Unassigned},
    };
    if (auto it = kPlain.constFind(name); it != kPlain.constEnd())
        return (*it)();
    if (name == QLatin1String("SHED_DEAD"))
        return Dead(QColor(150, 150, 150));
    if (name == QLatin1String("SHED_DEAD2"))
        return Dead(QColor(95, 95, 95));
    for (const char* colour : kColours) {
        if (name == QLatin1String("SHED_") + QLatin1String(colour))
            return Light(StatusColour(QLatin1String(colour)));
    }
    return QImage();
}

QRgb BottomLeft(const QImage& image)
{
    return image.pixel(0, image.height() - 1);
}

QList<QImage>& IconList()
{
    static QList<QImage> list;
    return list;
}

void Add(QList<QImage>& list, const QImage& picture)
{
    // A picture that could not be composed (sizes that differ) adds nothing.
    if (!picture.isNull())
        list.append(WithSeeThroughKey(picture));
}

QImage R(const char* name)
{
    return ScheduleResource(QLatin1String(name));
}

QImage R(const QString& name)
{
    return ScheduleResource(name);
}

}  // namespace

QImage ScheduleResource(const QString& name)
{
    static QHash<QString, QImage> made;
    auto it = made.constFind(name);
    if (it == made.constEnd())
        it = made.insert(name, Draw(name));
    return *it;
}

QImage LayOver(const QImage& base, const QImage& upper)
{
    if (base.size() != upper.size() || base.isNull())
        return QImage();
    QImage result = base.convertToFormat(QImage::Format_RGB32);
    const QImage top = upper.convertToFormat(QImage::Format_RGB32);
    const QRgb key = BottomLeft(top);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            if (top.pixel(x, y) != key)
                result.setPixel(x, y, top.pixel(x, y));
        }
    }
    return result;
}

QImage LayOver(const QImage& base, const QImage& middle, const QImage& top)
{
    if (base.size() != middle.size() || base.size() != top.size() || base.isNull())
        return QImage();
    QImage result = base.convertToFormat(QImage::Format_RGB32);
    const QImage mid = middle.convertToFormat(QImage::Format_RGB32);
    const QImage up = top.convertToFormat(QImage::Format_RGB32);
    const QRgb baseKey = BottomLeft(result);
    const QRgb midKey = BottomLeft(mid);
    const QRgb topKey = BottomLeft(up);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            if (up.pixel(x, y) != topKey)
                result.setPixel(x, y, up.pixel(x, y));
            else if (mid.pixel(x, y) != midKey)
                result.setPixel(x, y, mid.pixel(x, y));
            else if (result.pixel(x, y) == baseKey)
                result.setPixel(x, y, 0xFF010203u);
        }
    }
    return result;
}

QImage WithSeeThroughKey(const QImage& picture)
{
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = BottomLeft(result) | 0xFF000000u;
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            if ((result.pixel(x, y) | 0xFF000000u) == key)
                result.setPixel(x, y, 0);
        }
    }
    return result;
}

void CreateScheduleIconList()
{
    QList<QImage>& list = IconList();
    if (!list.isEmpty())
        return;
    // The eight group boxes, as the editors' script trees show them.
    for (int i = 0; i < 8; ++i)
        list.append(GroupIcon(i));
    Add(list, R("SHED_DEAD"));
    for (const char* status : kStatuses)
        Add(list, LayOver(R("SHED_COMP"), R(QLatin1String("SHED_") + QLatin1String(status))));
    for (const char* status : kStatuses)
        for (const char* colour : kColours)
            Add(list, LayOver(R(QLatin1String("SHED_") + QLatin1String(colour)), R(QLatin1String("SHED_") + QLatin1String(status))));
    for (const char* status : kStatuses)
        for (const char* colour : kColours)
            Add(list, LayOver(R(QLatin1String("SHED_") + QLatin1String(colour)), R(QLatin1String("SHED_") + QLatin1String(status)),
                              R("SHED_DEPLOY")));
    for (const char* name : {"KM_DEAD", "KM_GREEN", "KM_YELLOW", "KM_RED"})
        Add(list, R(name));
    Add(list, R("SHED_UNASSIGNED"));
    for (const char* colour : kColours)
        Add(list, R(QLatin1String("SHED_") + QLatin1String(colour)));
    for (const char* status : kStatuses)
        for (const char* colour : kColours)
            Add(list, LayOver(R(QLatin1String("SHED_") + QLatin1String(colour)), R(QLatin1String("SHED_") + QLatin1String(status)),
                              R("SHED_PAUSE")));
    Add(list, R("SHED_DEAD2"));
    for (const char* colour : kColours)
        Add(list, LayOver(R(QLatin1String("SHED_") + QLatin1String(colour)), R("SHED_DEPLOY")));
    for (const char* colour : kColours)
        Add(list, LayOver(R(QLatin1String("SHED_") + QLatin1String(colour)), R("SHED_PAUSE")));
    Add(list, R("SHED_COMP"));
    for (int i = 0; i <= 7; ++i)
        Add(list, R(QStringLiteral("SITE_%1").arg(i)));
}

const QList<QImage>& ScheduleIcons()
{
    CreateScheduleIconList();
    return IconList();
}

void DrawScheduleIcon(QPainter& painter, int x, int y, int index)
{
    const QList<QImage>& icons = ScheduleIcons();
    if (index >= 0 && index < icons.size())
        painter.drawImage(x, y, icons[index]);
}
