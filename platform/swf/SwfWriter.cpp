#include "platform/swf/SwfWriter.h"

#include <QFile>

#include <algorithm>

namespace vln::flash {

namespace {

constexpr int kTwips = 20;

void PutSwfRgb(QByteArray& out, QColor colour)
{
    PutU8(out, colour.red());
    PutU8(out, colour.green());
    PutU8(out, colour.blue());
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
    const int w = size.width() * kTwips, h = size.height() * kTwips;
    QByteArray body;
    PutU16(body, id);
    SwfBitWriter bounds;
    bounds.Rect(0, w, 0, h);
    body += bounds.Take();
    PutU8(body, 1);  // one fill style: solid
    PutU8(body, 0x00);
    PutSwfRgb(body, colour);
    PutU8(body, 0);  // no line styles
    SwfBitWriter shape;
    shape.Bits(1, 4);  // fill style index bits
    shape.Bits(0, 4);  // line style index bits
    // Style change: move to 0,0 with fill style 1 on the right of the edges.
    shape.Bits(0, 1);
    shape.Bits(0b00101, 5);  // new styles 0, line 0, fill1 1, fill0 0, move 1
    shape.Bits(1, 5);        // move bits
    shape.SignedBits(0, 1);
    shape.SignedBits(0, 1);
    shape.Bits(1, 1);  // fill style 1
    auto edge = [&](int dx, int dy) {
        const int n = std::max({SwfBitWriter::SignedBitCount(dx),
                                SwfBitWriter::SignedBitCount(dy), 2});
        shape.Bits(1, 1);  // edge
        shape.Bits(1, 1);  // straight
        shape.Bits(uint32_t(n - 2), 4);
        shape.Bits(1, 1);  // general line
        shape.SignedBits(dx, n);
        shape.SignedBits(dy, n);
    };
    edge(w, 0);
    edge(0, h);
    edge(-w, 0);
    edge(0, -h);
    shape.Bits(0, 6);  // end of shape
    body += shape.Take();
    tags_ += SwfTag(2, body);
    return *this;
}

SwfWriter& SwfWriter::Place(int depth, int id, QPoint at)
{
    QByteArray body;
    PutU8(body, (id ? 0x02 : 0x01) | 0x04);  // character or move, and a matrix
    PutU16(body, depth);
    if (id)
        PutU16(body, id);
    SwfBitWriter matrix;
    matrix.Translate(at.x() * kTwips, at.y() * kTwips);
    body += matrix.Take();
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
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(Bytes()) >= 0;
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
