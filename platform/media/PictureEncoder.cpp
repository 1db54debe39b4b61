/*
 * Encodes drawn pictures, or whatever a pipeline without them produces, into one file through
 * GStreamer. The calling thread builds the pipeline and then blocks on its bus until end of
 * stream, an error or the time limit, while a second thread draws, converts and pushes the
 * pictures. That outcome decides the temporary file's fate: only after end of stream can it take
 * the target's name.
 */
#include "platform/media/PictureEncoder.h"

#include "platform/media/MediaEngine.h"

#include <QFile>
#include <QFileInfo>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <thread>

namespace platform {

bool EncodeToFile(const QString& pipeline, const PictureStream& stream, const QString& path, QString& error,
                  int timeoutSeconds)
{
    if (!InitGStreamer()) {
        error = QStringLiteral("GStreamer could not start");
        return false;
    }
    GError* parseError = nullptr;
    GstElement* bin = gst_parse_launch(pipeline.toUtf8().constData(), &parseError);
    // The parser can report an error and still return a partly built pipeline, so both are
    // released here.
    if (parseError) {
        error = QStringLiteral("The encoding pipeline is not valid: ") + QString::fromUtf8(parseError->message);
        g_error_free(parseError);
        if (bin)
            gst_object_unref(bin);
        return false;
    }
    if (!bin) {
        error = QStringLiteral("The encoding pipeline could not be made");
        return false;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "file");
    if (!sink) {
        gst_object_unref(bin);
        error = QStringLiteral("The encoding pipeline has no file sink");
        return false;
    }
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    g_object_set(sink, "location", QFile::encodeName(partial).constData(), nullptr);
    gst_object_unref(sink);

    GstElement* source = gst_bin_get_by_name(GST_BIN(bin), "pictures");
    if (source) {
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                            stream.size.width(), "height", G_TYPE_INT, stream.size.height(),
                                            "framerate", GST_TYPE_FRACTION, stream.fps, 1, nullptr);
        // A push blocks once about two pictures are queued, so drawing cannot run far ahead of
        // encoding: 640x480 gives 2,457,600 bytes, at 1,228,800 a picture.
        g_object_set(source, "caps", caps, "block", TRUE, "max-bytes",
                     guint64(stream.size.width()) * guint64(stream.size.height()) * 8, nullptr);
        gst_caps_unref(caps);
    }
    gst_element_set_state(bin, GST_STATE_PLAYING);
    // The pictures are pushed from a thread of their own; a failing pipeline is set to NULL below,
    // which releases a push that is waiting for room.
    std::thread pusher;
    if (source) {
        // The picture callback runs on this thread, not the caller's; stream is held by reference,
        // which the join below keeps valid.
        pusher = std::thread([source, &stream] {
            for (int i = 0; i < stream.frames; ++i) {
                QImage picture = stream.picture(i).convertToFormat(QImage::Format_RGB32);
                if (picture.size() != stream.size)
                    picture = picture.scaled(stream.size);
                // BGRx rows without padding: RGB32 rows are always whole 32-bit words.
                GstBuffer* buffer = gst_buffer_new_allocate(nullptr, gsize(picture.sizeInBytes()), nullptr);
                gst_buffer_fill(buffer, 0, picture.constBits(), gsize(picture.sizeInBytes()));
                // Each time is computed from the index, so rounding does not add up: at 30 fps
                // picture 1 starts at 33,333,333 ns and picture 30 at exactly 1 s.
                GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(guint64(i), GST_SECOND, guint64(stream.fps));
                GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, guint64(stream.fps));
                // The push takes ownership of the buffer even when it fails, so nothing is
                // released here.
                if (gst_app_src_push_buffer(GST_APP_SRC(source), buffer) != GST_FLOW_OK)
                    return;
            }
            gst_app_src_end_of_stream(GST_APP_SRC(source));
        });
    }
    GstBus* bus = gst_element_get_bus(bin);
    // The limit covers the whole encoding, drawing included, not each picture.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, GstClockTime(timeoutSeconds) * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!message) {
        error = QStringLiteral("Encoding did not end within %1 s").arg(timeoutSeconds);
    } else if (!ok) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        error = QStringLiteral("Encoding failed: ") + (failure ? QString::fromUtf8(failure->message) : QString());
        if (failure)
            g_error_free(failure);
    }
    if (message)
        gst_message_unref(message);
    // This must come before the join, or a push blocked on a full queue would never return; the
    // source is released only after the join, since the thread uses it.
    gst_element_set_state(bin, GST_STATE_NULL);
    if (pusher.joinable())
        pusher.join();
    gst_object_unref(bus);
    if (source)
        gst_object_unref(source);
    gst_object_unref(bin);
    if (ok) {
        // QFile::rename does not replace an existing file, so the old target goes first.
        QFile::remove(path);
        if (!QFile::rename(partial, path)) {
            error = QStringLiteral("Cannot write %1").arg(path);
            ok = false;
        }
    }
    if (!ok)
        QFile::remove(partial);
    return ok;
}

}  // namespace platform
