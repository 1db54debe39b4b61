// Draws the editor's intro movie, which the build compiles into the editor: the name comes up on
// the dark screen under a red line, then settles into the header strip that stays at the top of
// the start screen. Three and a half seconds, silent; its last frame stops the movie and tells the
// start screen with an FSCommand that it may begin. Run by the build as
//   QT_QPA_PLATFORM=offscreen vln_mkintro <out.swf>
#include "platform/swf/SwfWriter.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

using vln::flash::SwfWriter;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFps = 20;
constexpr int kFrames = 70;
constexpr int kStripHeight = 136;  // what stays of the movie once the start screen is busy
constexpr int kBandHeight = 8;
const QColor kScreen(6, 6, 6);
const QColor kRed(200, 40, 40);
const QColor kTitle(Qt::white);
const QColor kSubtitle(190, 190, 200);
// The header's shading, top to bottom over its 164 shaded pixels.
const QColor kHeaderTop(52, 58, 72);
const QColor kHeaderBottom(14, 16, 22);

enum Character { kLine = 1, kBigTitle, kBigSubtitle, kTitleId, kSubtitleId, kFirstBand };
// Depths, bottom to top.
enum Depth { kBandDepth = 1, kLineDepth = 40, kBigTitleDepth, kBigSubtitleDepth, kTitleDepth, kSubtitleDepth };

QFont Font(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The text as an outline whose top left corner is 0,0 of the box the text is centred in vertically.
QPainterPath TextPath(const QString& text, const QFont& font, int boxHeight)
{
    const QFontMetrics metrics(font);
    QPainterPath path;
    path.addText(0, (boxHeight - metrics.height()) / 2 + metrics.ascent(), font, text);
    return path;
}

int Width(const QString& text, const QFont& font)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// Progress of frame f through the frames from..to, 0 before and 1 after, eased at both ends.
double Along(int f, int from, int to)
{
    if (f <= from)
        return 0;
    if (f >= to)
        return 1;
    const double t = double(f - from) / (to - from);
    return t * t * (3 - 2 * t);
}

int Mix(int a, int b, double t)
{
    return int(std::lround(a + (b - a) * t));
}

QColor MixColour(QColor a, QColor b, double t)
{
    return QColor(Mix(a.red(), b.red(), t), Mix(a.green(), b.green(), t), Mix(a.blue(), b.blue(), t));
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vln_mkintro <out.swf>\n");
        return 2;
    }
    SwfWriter movie(QSize(kWidth, kHeight), kFps, 8);
    movie.Background(kScreen);

    const QString name = QStringLiteral("Vorlane");
    const QString what = QStringLiteral("Database Editor");
    const QFont bigTitle = Font(QStringLiteral("Times New Roman"), 110, true);
    const QFont bigSubtitle = Font(QStringLiteral("Arial"), 30, false);
    // As the start screen's header writes them.
    const QFont title = Font(QStringLiteral("Times New Roman"), 54, true);
    const QFont subtitle = Font(QStringLiteral("Arial"), 20, false);
    movie.RectangleShape(kLine, QSize(kWidth, 3), kRed);
    movie.PathShape(kBigTitle, TextPath(name, bigTitle, 130), kTitle);
    movie.PathShape(kBigSubtitle, TextPath(what, bigSubtitle, 40), kSubtitle);
    movie.PathShape(kTitleId, TextPath(name, title, 70), kTitle);
    movie.PathShape(kSubtitleId, TextPath(what, subtitle, 30), kSubtitle);
    const int bands = kStripHeight / kBandHeight;
    for (int i = 0; i < bands; ++i)
        movie.RectangleShape(kFirstBand + i, QSize(kWidth, kBandHeight),
                             MixColour(kHeaderTop, kHeaderBottom, (i * kBandHeight + kBandHeight / 2) / 164.0));

    // Where things come up, in the middle of the screen, and where they settle, in the header.
    const QPoint bigTitleAt((kWidth - Width(name, bigTitle)) / 2, 190);
    const QPoint bigSubtitleAt((kWidth - Width(what, bigSubtitle)) / 2, 340);
    const QPoint titleAt(24, 30);
    const QPoint subtitleAt(28, 100);
    const int lineY = 325, lineSettledY = kStripHeight - 3;
    for (int f = 0; f < kFrames; ++f) {
        const bool first = f == 0;
        // The red line sweeps in from the left, then rises to the strip's bottom edge.
        const double rise = Along(f, 40, 60);
        const QPoint lineAt(Mix(-kWidth, 0, Along(f, 0, 12)), Mix(lineY, lineSettledY, rise));
        // The name and what this is fade in under the line, then rise and fade out while the
        // header's own lettering fades in.
        const int bigAlpha = Mix(0, 255, Along(f, 8, 26) * (1 - Along(f, 40, 56)));
        const int bigSubAlpha = Mix(0, 255, Along(f, 20, 34) * (1 - Along(f, 40, 52)));
        const int lift = Mix(0, -150, rise);
        const int bandAlpha = Mix(0, 255, Along(f, 42, 58));
        const int headerAlpha = Mix(0, 255, Along(f, 50, 64));
        for (int i = 0; i < bands; ++i)
            movie.Place(kBandDepth + i, first ? kFirstBand + i : 0, QPoint(0, i * kBandHeight), bandAlpha);
        movie.Place(kLineDepth, first ? kLine : 0, lineAt);
        movie.Place(kBigTitleDepth, first ? kBigTitle : 0, bigTitleAt + QPoint(0, lift), bigAlpha);
        movie.Place(kBigSubtitleDepth, first ? kBigSubtitle : 0, bigSubtitleAt + QPoint(0, lift), bigSubAlpha);
        movie.Place(kTitleDepth, first ? kTitleId : 0, titleAt, headerAlpha);
        movie.Place(kSubtitleDepth, first ? kSubtitleId : 0, subtitleAt, headerAlpha);
        if (f == kFrames - 1) {
            vln::flash::SwfActions end = SwfWriter::FSCommand(QStringLiteral("intro"), QStringLiteral("end"));
            end.Op(vln::flash::kActionStop);
            movie.Actions(end);
        }
        movie.ShowFrame();
    }
    return movie.Save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
