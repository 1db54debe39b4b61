#include "platform/swf/SwfWriter.h"

#include "platform/files/SaveFile.h"

#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace vln::flash {

namespace {

constexpr int kTwips = 20;

void PutSwfRgb(QByteArray& out, QColor colour)
{
    PutU8(out, colour.red());
    PutU8(out, colour.green());
    PutU8(out, colour.blue());
}

// Twice the signed area of an outline: above 0 when it goes round clockwise on the screen (y down).
qint64 TwiceArea(const QPolygon& outline)
{
    qint64 sum = 0;
    for (qsizetype k = 0; k < outline.size(); ++k) {
        const QPoint a = outline[k], b = outline[(k + 1) % outline.size()];
        sum += qint64(a.x()) * b.y() - qint64(b.x()) * a.y();
    }
    return sum;
}

// A PlaceObject2 body up to its matrix: the character or a move, with a colour transform to follow.
QByteArray PlaceBody(int depth, int id, QPoint at, bool transform)
{
    QByteArray body;
    PutU8(body, (id ? 0x02 : 0x01) | 0x04 | (transform ? 0x08 : 0));  // character or move, a matrix
    PutU16(body, depth);
    if (id)
        PutU16(body, id);
    SwfBitWriter matrix;
    matrix.Translate(at.x() * kTwips, at.y() * kTwips);
    body += matrix.Take();
    return body;
}

}  // namespace

SwfWriter::SwfWriter(QSize stage, double frameRate, int version)
    : stage_(stage), frameRate_(frameRate), version_(version)
{
    if (version_ >= 8) {
        QByteArray attributes;
        PutU32(attributes, 0);
        tags_ += SwfTag(69, attributes);
    }
}

SwfWriter& SwfWriter::Background(QColor colour)
{
    QByteArray body;
    PutSwfRgb(body, colour);
    tags_ += SwfTag(9, body);
    return *this;
}

SwfWriter& SwfWriter::RectangleShape(int id, QSize size, QColor colour)
{
    QPainterPath rect;
    rect.addRect(0, 0, size.width(), size.height());
    return PathShape(id, rect, colour);
}

SwfWriter& SwfWriter::PathShape(int id, const QPainterPath& path, QColor colour)
{
    // Each outline in twips, without repeated points and without the closing point.
    QList<QPolygon> outlines;
    for (const QPolygonF& flat : path.toSubpathPolygons()) {
        QPolygon outline;
        for (const QPointF& p : flat) {
            const QPoint twips(int(std::lround(p.x() * kTwips)), int(std::lround(p.y() * kTwips)));
            if (outline.isEmpty() || outline.last() != twips)
                outline << twips;
        }
        while (outline.size() > 1 && outline.last() == outline.first())
            outline.removeLast();
        if (outline.size() >= 3)
            outlines << outline;
    }
    // SWF fills by the side of each edge: the filled area lies on the right of every edge (as one
    // goes round it clockwise on the screen). An outline inside an odd number of others is a hole
    // and goes round the other way.
    for (qsizetype i = 0; i < outlines.size(); ++i) {
        int around = 0;
        for (qsizetype j = 0; j < outlines.size(); ++j)
            if (j != i && outlines[j].containsPoint(outlines[i].first(), Qt::OddEvenFill))
                ++around;
        const bool hole = around % 2 == 1;
        if ((TwiceArea(outlines[i]) > 0) == hole)
            std::reverse(outlines[i].begin(), outlines[i].end());
    }
    QRect bounds(0, 0, 1, 1);
    for (qsizetype i = 0; i < outlines.size(); ++i)
        bounds = i == 0 ? outlines[i].boundingRect() : bounds | outlines[i].boundingRect();

    QByteArray body;
    PutU16(body, id);
    SwfBitWriter rect;
    rect.Rect(bounds.left(), bounds.right(), bounds.top(), bounds.bottom());
    body += rect.Take();
    PutU8(body, 1);  // one fill style: solid
    PutU8(body, 0x00);
    PutSwfRgb(body, colour);
    PutU8(body, 0);  // no line styles
    SwfBitWriter shape;
    shape.Bits(1, 4);  // fill style index bits
    shape.Bits(0, 4);  // line style index bits
    bool styled = false;
    for (const QPolygon& outline : outlines) {
        // Style change: move to the outline's first point; the first one also sets fill style 1
        // on the right of the edges, which holds for the rest.
        const QPoint start = outline.first();
        const int moveBits = std::max(SwfBitWriter::SignedBitCount(start.x()), SwfBitWriter::SignedBitCount(start.y()));
        shape.Bits(0, 1);
        shape.Bits(styled ? 0b00001 : 0b00101, 5);  // new styles 0, line 0, fill1, fill0 0, move 1
        shape.Bits(uint32_t(moveBits), 5);
        shape.SignedBits(start.x(), moveBits);
        shape.SignedBits(start.y(), moveBits);
        if (!styled)
            shape.Bits(1, 1);  // fill style 1
        styled = true;
        for (qsizetype k = 0; k < outline.size(); ++k) {
            const QPoint d = outline[(k + 1) % outline.size()] - outline[k];
            const int n = std::max({SwfBitWriter::SignedBitCount(d.x()), SwfBitWriter::SignedBitCount(d.y()), 2});
            shape.Bits(1, 1);  // edge
            shape.Bits(1, 1);  // straight
            shape.Bits(uint32_t(n - 2), 4);
            shape.Bits(1, 1);  // general line
            shape.SignedBits(d.x(), n);
            shape.SignedBits(d.y(), n);
        }
    }
    shape.Bits(0, 6);  // end of shape
    body += shape.Take();
    tags_ += SwfTag(2, body);
    return *this;
}

SwfWriter& SwfWriter::Place(int depth, int id, QPoint at)
{
    tags_ += SwfTag(26, PlaceBody(depth, id, at, false));
    return *this;
}

SwfWriter& SwfWriter::Place(int depth, int id, QPoint at, int alpha)
{
    // A move keeps the colour transform it does not give: the opacity is written every time.
    QByteArray body = PlaceBody(depth, id, at, true);
    // Multiplied terms only, in 8.8 fixed point: the colours as they are, alpha scaled.
    const int a = std::clamp(alpha, 0, 255) * 256 / 255;
    const int n = SwfBitWriter::SignedBitCount(256);
    SwfBitWriter transform;
    transform.Bits(0, 1);  // no added terms
    transform.Bits(1, 1);  // multiplied terms
    transform.Bits(uint32_t(n), 4);
    for (int term : {256, 256, 256, a})
        transform.SignedBits(term, n);
    body += transform.Take();
    tags_ += SwfTag(26, body);
    return *this;
}

SwfWriter& SwfWriter::Label(const QString& name)
{
    QByteArray body;
    PutString(body, name);
    tags_ += SwfTag(43, body);
    return *this;
}

SwfWriter& SwfWriter::Actions(const SwfActions& actions)
{
    tags_ += actions.DoActionTag();
    return *this;
}

SwfWriter& SwfWriter::ShowFrame()
{
    tags_ += SwfTag(1, {});
    ++frames_;
    return *this;
}

QByteArray SwfWriter::Bytes() const
{
    const QByteArray body = tags_ + SwfTag(0, {}).left(2);
    return SwfFileHeader(version_, QRect(0, 0, stage_.width() * kTwips, stage_.height() * kTwips),
                                     frameRate_, std::max(frames_, 1), int(body.size())) +
           body;
}

bool SwfWriter::Save(const QString& path) const
{
    return platform::SaveFile(path, Bytes());
}

SwfActions SwfWriter::FSCommand(const QString& command, const QString& arguments)
{
    SwfActions a;
    a.GetURL(QStringLiteral("FSCommand:") + command, arguments);
    return a;
}

SwfActions SwfWriter::ExternalCall(const QString& variable, const QString& name,
                                               const QStringList& arguments)
{
    SwfActions a;
    a.PushString(variable);
    for (qsizetype i = arguments.size() - 1; i >= 0; --i)
        a.PushString(arguments[i]);
    a.PushString(name);
    a.PushInt(int32_t(arguments.size() + 1));
    a.PushExternalInterface();
    a.PushString(QStringLiteral("call"));
    a.Op(kActionCallMethod);
    a.Op(kActionSetVariable);
    return a;
}

SwfActions SwfWriter::SetVariable(const QString& variable, const QString& value)
{
    SwfActions a;
    a.PushString(variable).PushString(value).Op(kActionSetVariable);
    return a;
}

}  // namespace vln::flash
