#pragma once
// The media cache's picture of a Flash movie: the movie played offscreen by the Flash control,
// held at its middle frame, and taken once that frame is on the control's surface.
#include <QImage>
#include <QString>

// The movie's middle frame (frame count div 2, counted from 0) stretched over the root's width and height (320 x 200 where the root
// tells none). lengthSeconds receives the movie's "_root.totaltime" when that is a whole number
// above 0, and is left alone otherwise. A null image when the file is no movie, the Flash player
// is missing, or the movie has not shown that frame within timeoutMs; also when asked off
// the GUI thread, where no web page can live.
QImage SnapshotFlashMovie(const QString& file, int timeoutMs, int& lengthSeconds);
