#pragma once
// Media files made on the spot with GStreamer's test sources: a video whose picture has a known
// colour in every second, and a sound with a known tone.
#include <QColor>
#include <QString>

namespace testsupport {

enum class TestMediaKind {
    WebM,       // VP8 video, Vorbis sound
    Ogg,        // Theora video, Vorbis sound
    QuickTime,  // ".mov": Motion JPEG video, no sound
    Flv,        // FLV video, PCM sound
    Wav,        // sound only
};

struct TestMediaSpec {
    TestMediaKind kind = TestMediaKind::WebM;
    int seconds = 6;
    int width = 160;
    int height = 120;
    int fps = 10;
    bool sound = true;
    int toneHz = 440;
};

// Writes the file into folder under name and answers its path; empty when it could not be made.
QString MakeTestMedia(const QString& folder, const QString& name, const TestMediaSpec& spec);
// Makes a QuickTime movie of MakeTestMedia fail part way: the sample (counted from 0) is said to
// be far larger than any file, so the demuxer reports an error once it gets there.
bool BreakQuickTimeSample(const QString& path, int sample);
// The colour of the picture during a second of the video.
QColor TestMediaColour(int second);
// Whether a decoded colour is the expected one, allowing for the codecs' losses.
bool CloseColour(const QColor& a, const QColor& b, int tolerance = 40);
// The colour at the centre of a picture.
QColor CentreColour(const class QImage& image);

}  // namespace testsupport
