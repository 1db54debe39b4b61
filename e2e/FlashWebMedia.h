#pragma once
// The media of a page that keeps a page change busy: a moving Flash movie ("stage.swf", green
// with a red square crossing it) and a local web page ("green.html"), written into a media folder.
#include "testsupport/fixtures/SwfWriter.h"

#include <QColor>
#include <QFile>
#include <QPoint>
#include <QSize>
#include <QString>

namespace playnor_rig {

inline bool WriteStageMovieAndWebPage(const QString& mediaFolder)
{
    testsupport::SwfWriter movie(QSize(400, 225), 20);
    movie.Background(QColor(0, 160, 0)).RectangleShape(1, QSize(40, 40), QColor(255, 0, 0)).Place(1, 1, QPoint(0, 150));
    movie.ShowFrame();
    for (int frame = 1; frame < 40; ++frame)
        movie.Place(1, 0, QPoint(frame * 8, 150)).ShowFrame();
    QFile swf(mediaFolder + QStringLiteral("/stage.swf"));
    if (!swf.open(QIODevice::WriteOnly) || swf.write(movie.Bytes()) <= 0)
        return false;
    QFile html(mediaFolder + QStringLiteral("/green.html"));
    return html.open(QIODevice::WriteOnly) && html.write("<html><body style='background:#00a000'>web</body></html>") > 0;
}

}  // namespace playnor_rig
