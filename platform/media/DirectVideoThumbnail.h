#pragma once
// One picture of a video file, for thumbnails.
#include <QImage>
#include <QString>

namespace platform {

// The picture at half the video's length, at the video's size, and the length in ms. False
// (and the length untouched) for a file without a video stream or one that cannot be decoded.
bool GrabVideoFrame(const QString& file, QImage& bitmap, qint64& lengthMs);
// The same at a chosen position.
bool GrabVideoFrameAt(const QString& file, qint64 positionMs, QImage& bitmap, qint64& lengthMs);

}  // namespace platform
