#include "testsupport/TestMedia.h"

#include "platform/media/MediaEngine.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace testsupport {
namespace {

QString PipelineText(const TestMediaSpec& spec, const QString& path, int audioBuffers)
{
    const QString sink = QStringLiteral(" ! filesink location=\"%1\" ").arg(path);
    QString video = QStringLiteral("appsrc name=pictures format=time ! videoconvert ! ");
    QString audio = QStringLiteral("audiotestsrc wave=sine freq=%1 samplesperbuffer=1024 num-buffers=%2 ! audioconvert ! ")
                        .arg(spec.toneHz)
                        .arg(audioBuffers);
    const QString pcm = QStringLiteral("audio/x-raw,format=S16LE,rate=44100,channels=1 ! mux. ");
    switch (spec.kind) {
    case TestMediaKind::WebM:
        video += QStringLiteral("vp8enc deadline=1 cpu-used=8 ! webmmux name=mux") + sink;
        audio += QStringLiteral("vorbisenc ! mux. ");
        break;
    case TestMediaKind::Ogg:
        video += QStringLiteral("theoraenc ! oggmux name=mux") + sink;
        audio += QStringLiteral("vorbisenc ! mux. ");
        break;
    case TestMediaKind::QuickTime:
        // Motion JPEG, video only: the muxer's files with a second track do not play back here.
        return video + QStringLiteral("jpegenc ! qtmux name=mux") + sink;
    case TestMediaKind::Flv:
        video += QStringLiteral("avenc_flv bitrate=1000000 gop-size=5 ! queue ! flvmux name=mux") + sink;
        audio += QStringLiteral("queue ! ") + pcm;
        break;
    case TestMediaKind::Wav:
        return audio + QStringLiteral("wavenc") + sink;
    }
    return spec.sound ? video + audio : video;
}

}  // namespace

QColor TestMediaColour(int second)
{
    static const QColor colours[] = {QColor(200, 30, 30),  QColor(30, 200, 30),  QColor(30, 30, 200),
                                     QColor(220, 220, 40), QColor(40, 210, 210), QColor(210, 40, 210),
                                     QColor(235, 235, 235), QColor(120, 70, 20)};
    return colours[std::abs(second) % 8];
}

bool CloseColour(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor CentreColour(const QImage& image)
{
    if (image.isNull())
        return {};
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QString MakeTestMedia(const QString& folder, const QString& name, const TestMediaSpec& spec)
{
    if (!platform::InitGStreamer())
        return {};
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(name);
    QFile::remove(path);
    const int audioBuffers = spec.seconds * 44100 / 1024;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(PipelineText(spec, path, audioBuffers).toUtf8().constData(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return {};
    }
    if (!pipeline)
        return {};
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "pictures");
    if (source) {
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                            spec.width, "height", G_TYPE_INT, spec.height, "framerate",
                                            GST_TYPE_FRACTION, spec.fps, 1, nullptr);
        g_object_set(source, "caps", caps, "block", TRUE, "max-bytes", guint64(spec.width * spec.height * 8), nullptr);
        gst_caps_unref(caps);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // The pictures are pushed from a thread of their own; a failing pipeline is set to NULL below,
    // which releases a push that is waiting for room.
    std::thread pusher;
    if (source) {
        pusher = std::thread([source, spec] {
            const int frames = spec.seconds * spec.fps;
            for (int i = 0; i < frames; ++i) {
                QImage picture(spec.width, spec.height, QImage::Format_RGB32);
                picture.fill(TestMediaColour(i / spec.fps));
                GstBuffer* buffer = gst_buffer_new_allocate(nullptr, gsize(picture.sizeInBytes()), nullptr);
                gst_buffer_fill(buffer, 0, picture.constBits(), gsize(picture.sizeInBytes()));
                GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(guint64(i), GST_SECOND, guint64(spec.fps));
                GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, guint64(spec.fps));
                if (gst_app_src_push_buffer(GST_APP_SRC(source), buffer) != GST_FLOW_OK)
                    return;
            }
            gst_app_src_end_of_stream(GST_APP_SRC(source));
        });
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, GstClockTime(120) * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (pusher.joinable())
        pusher.join();
    gst_object_unref(bus);
    if (source)
        gst_object_unref(source);
    gst_object_unref(pipeline);
    if (!ok) {
        QFile::remove(path);
        return {};
    }
    return path;
}

bool BreakQuickTimeSample(const QString& path, int sample)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = file.readAll();
    // The sample size table: version and flags, the common size (0: each has its own), the count,
    // then one 32-bit big-endian size per sample.
    const qsizetype table = data.indexOf("stsz");
    if (table < 0 || table + 16 + 4 * (sample + 1) > data.size())
        return false;
    const qsizetype at = table + 16 + 4 * sample;
    const char huge[4] = {0x7f, char(0xf0), 0, 0};
    data.replace(at, 4, huge, 4);
    return file.seek(0) && file.write(data) == data.size();
}

}  // namespace testsupport
