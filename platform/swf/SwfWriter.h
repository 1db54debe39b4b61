#pragma once
// Small SWF movies made on the spot (the demo project's movie, the editor's intro, the Flash tests'
// movies): a background colour, filled rectangles and outlines (text drawn as paths) placed, moved
// and faded frame by frame, frame labels and ActionScript 1/2 actions (FSCommand calls, external
// calls, variables).
#include "platform/swf/SwfFile.h"

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QString>

class QPainterPath;

namespace vln::flash {

class SwfWriter {
public:
    // Stage size in pixels, frames per second, SWF version.
    SwfWriter(QSize stage, double frameRate, int version = 8);

    SwfWriter& Background(QColor colour);
    // A filled rectangle shape (its own origin at 0,0) as character id.
    SwfWriter& RectangleShape(int id, QSize size, QColor colour);
    // A shape of one colour filled where the path is filled (curves flattened; an outline inside
    // another is a hole, as in the letters of a text), in the path's own coordinates in pixels.
    SwfWriter& PathShape(int id, const QPainterPath& path, QColor colour);
    // Places the character at depth (or moves what is there when id is 0) at x,y pixels.
    SwfWriter& Place(int depth, int id, QPoint at);
    // The same, drawn with an opacity of alpha (0 transparent to 255 opaque); a move sets it anew.
    SwfWriter& Place(int depth, int id, QPoint at, int alpha);
    SwfWriter& Label(const QString& name);
    SwfWriter& Actions(const SwfActions& actions);
    SwfWriter& ShowFrame();

    QByteArray Bytes() const;
    bool Save(const QString& path) const;

    // Ready-made actions: an FSCommand call ("FSCommand:" + command, arguments).
    static SwfActions FSCommand(const QString& command, const QString& arguments);
    // variable := ExternalInterface.call(name, arguments...).
    static SwfActions ExternalCall(const QString& variable, const QString& name,
                                               const QStringList& arguments);
    // variable := value.
    static SwfActions SetVariable(const QString& variable, const QString& value);

private:
    QSize stage_;
    double frameRate_;
    int version_;
    int frames_ = 0;
    QByteArray tags_;
};

}  // namespace vln::flash
