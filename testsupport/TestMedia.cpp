#include "testsupport/TestMedia.h"

#include "platform/media/PictureEncoder.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdlib>

namespace testsupport {
namespace {

QString PipelineText(const TestMediaSpec& spec, int audioBuffers)
{
    const QString sink = QStringLiteral(" ! filesink name=file ");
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
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(name);
    QFile::remove(path);
    platform::PictureStream pictures;
    pictures.size = QSize(spec.width, spec.height);
    pictures.fps = spec.fps;
    pictures.frames = spec.seconds * spec.fps;
    pictures.picture = [&spec](int i) {
        QImage picture(spec.width, spec.height, QImage::Format_RGB32);
        picture.fill(TestMediaColour(i / spec.fps));
        return picture;
    };
    QString error;
    if (!platform::EncodeToFile(PipelineText(spec, spec.seconds * 44100 / 1024), pictures, path, error))
        return {};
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
