#pragma once
// Media files made from pictures drawn by the program: the pictures go through a GStreamer
// pipeline that encodes and muxes them into a file (the demo project's video, the tests' clips).
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace platform {

struct PictureStream {
    QSize size;
    int fps = 25;
    int frames = 0;
    // Picture n (0-based) of the stream, drawn at size; any format.
    std::function<QImage(int)> picture;
};

// Runs a pipeline description until its end. Its pictures come from an element
// "appsrc name=pictures format=time" (leave it out for a pipeline without pictures, such as
// a sound made from a test source), and it writes through "filesink name=file", whose location
// is set to path here, never through the description. The file is written under a temporary
// name beside path and renamed to path once complete. False with the reason otherwise, and no
// file is left behind.
bool EncodeToFile(const QString& pipeline, const PictureStream& stream, const QString& path, QString& error,
                  int timeoutSeconds = 120);

}  // namespace platform
