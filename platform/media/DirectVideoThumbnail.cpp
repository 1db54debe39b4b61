/*
 * Opens the file in an engine that lives for one call, grabs a single frame and returns it as
 * RGB32 with the length.
 */
#include "platform/media/DirectVideoThumbnail.h"

#include "platform/media/MediaEngine.h"

namespace platform {
namespace {

bool Grab(const QString& file, qint64 positionMs, bool half, QImage& bitmap, qint64& lengthMs)
{
    MediaEngine engine;
    if (!engine.Open(file, true) || !engine.HasVideo())
        return false;
    const qint64 length = engine.Length();
    // With half set, positionMs is ignored: a length of 9001 ms asks for 4500.
    const QImage frame = engine.GrabFrame(half ? length / 2 : positionMs);
    if (frame.isNull())
        return false;
    // Both results are written only once a frame is in hand.
    bitmap = frame.convertToFormat(QImage::Format_RGB32);
    lengthMs = length;
    return true;
}

}  // namespace

bool GrabVideoFrame(const QString& file, QImage& bitmap, qint64& lengthMs)
{
    return Grab(file, 0, true, bitmap, lengthMs);
}

bool GrabVideoFrameAt(const QString& file, qint64 positionMs, QImage& bitmap, qint64& lengthMs)
{
    return Grab(file, positionMs, false, bitmap, lengthMs);
}

}  // namespace platform
