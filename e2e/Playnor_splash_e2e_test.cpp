// The real player's start on a virtual 1920x1080 X display, read back from the screen and from the
// X server's pointer: from the splash to the first page something is always on screen, and no
// pointer shows. Skipped where no Xvfb is installed.
#include "e2e/PlaynorXvfbFixture.h"
#include "testsupport/env/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdlib>

namespace {

using playnor_rig::tPlaynorRig;

// The X server's own view of the pointer: whether the cursor it shows now has a visible pixel.
class tPointerProbe {
public:
    explicit tPointerProbe(const QString& display) : x_(XOpenDisplay(display.toLocal8Bit().constData()))
    {
        int event = 0, error = 0;
        if (x_ && !XFixesQueryExtension(x_, &event, &error)) {
            XCloseDisplay(x_);
            x_ = nullptr;
        }
    }
    ~tPointerProbe()
    {
        if (x_)
            XCloseDisplay(x_);
    }
    tPointerProbe(const tPointerProbe&) = delete;
    tPointerProbe& operator=(const tPointerProbe&) = delete;

    bool Ready() const { return x_ != nullptr; }

    void MoveTo(int x, int y)
    {
        XWarpPointer(x_, None, DefaultRootWindow(x_), 0, 0, 0, 0, x, y);
        XSync(x_, False);
    }

    // The cursor as an image (transparent where nothing is drawn); null when it cannot be read.
    QImage Cursor()
    {
        XFixesCursorImage* cursor = XFixesGetCursorImage(x_);
        if (!cursor)
            return {};
        QImage image(int(cursor->width), int(cursor->height), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, QRgb(cursor->pixels[y * image.width() + x] & 0xFFFFFFFFu));
        XFree(cursor);
        return image;
    }

    static bool Visible(const QImage& cursor)
    {
        for (int y = 0; y < cursor.height(); ++y)
            for (int x = 0; x < cursor.width(); ++x)
                if (qAlpha(cursor.pixel(x, y)) > 0)
                    return true;
        return false;
    }

private:
    Display* x_ = nullptr;
};

bool SplashNear(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The share of the screen, on a grid of points read one by one (fast enough to catch a gap of a
// few frames), that is not black; -1 when the screen cannot be read.
double LitShare(testsupport::tVirtualDisplay& display)
{
    int lit = 0, all = 0;
    for (int y = 30; y < 1080; y += 60)
        for (int x = 30; x < 1920; x += 60, ++all) {
            const quint32 pixel = display.Pixel(x, y);
            if (pixel == 0xFFFFFFFFu)
                return -1;
            if (!SplashNear(QRgb(pixel), qRgb(0, 0, 0), 12))
                ++lit;
        }
    return double(lit) / all;
}

using PlaynorSplash = playnor_rig::tPlaynorXvfbFixture<>;

// A first page with a web page takes seconds to build. Meanwhile the splash stays, and the screen
// never falls black between it and the page; no pointer shows over either.
TEST_F(PlaynorSplash, TheSplashStaysUntilTheFirstPageIsDrawnAndNoPointerShows)
{
    tPointerProbe pointer(display.Display());
    ASSERT_TRUE(pointer.Ready()) << "the display has no XFIXES";
    // Where the splash will lie: the pointer over it from the start.
    pointer.MoveTo(960, 540);

    QFile html(rig.home + QStringLiteral("/media/page.html"));
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    html.write("<html><body style='margin:0;background:#ff00ff'></body></html>");
    html.close();
    const QRgb ground = qRgb(0, 140, 0);
    const int project = rig.MakeProject(1, QStringLiteral("W"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("W"), 0x008C00, -1,
                           [](tVorlaneProduct& page) {
                               page.width = 1920;
                               page.height = 1080;
                               page.AddItem(MediaItem(QStringLiteral("page.html"), 1100, 200, 600, 400, 2));
                           }),
              0);
    ASSERT_NE(rig.Start({}), 0);

    // From the splash's first frame until the page has been up for two seconds (its fade-out over
    // the page included), every frame the screen shows and every pointer the server shows.
    bool splashSeen = false;
    int frames = 0, darkFrames = 0, pointerFrames = 0;
    QElapsedTimer sincePage;
    QElapsedTimer waited;
    waited.start();
    const QString dark = rig.home + QStringLiteral("/splash-dark.png");
    const QString pointed = rig.home + QStringLiteral("/splash-pointer.png");
    while (waited.elapsed() < 60000 && !(sincePage.isValid() && sincePage.elapsed() > 2000)) {
        const double lit = LitShare(display);
        const QImage cursor = pointer.Cursor();
        if (lit < 0) {
            QThread::msleep(5);
            continue;
        }
        if (!splashSeen) {
            splashSeen = lit > 0.05;
            if (!splashSeen) {
                QThread::msleep(5);
                continue;
            }
        }
        ++frames;
        if (lit < 0.05 && darkFrames++ == 0)
            display.Screen().save(dark);
        if (tPointerProbe::Visible(cursor) && pointerFrames++ == 0)
            cursor.save(pointed);
        if (!sincePage.isValid() && SplashNear(QRgb(display.Pixel(40, 1040)), ground, 10))
            sincePage.start();
    }
    ASSERT_TRUE(splashSeen) << "the splash never showed\n" << LogDump().toStdString();
    ASSERT_TRUE(sincePage.isValid()) << "the page never showed\n" << LogDump().toStdString();
    EXPECT_GT(frames, 50) << "too few looks at the screen to see a short gap";
    EXPECT_EQ(darkFrames, 0) << "of " << frames << " frames (the first in " << dark.toStdString() << ")";
    EXPECT_EQ(pointerFrames, 0) << "of " << frames << " frames (the first in " << pointed.toStdString() << ")";
    // Once the splash has gone the page lies alone on the screen. The splash fades on the
    // player's own thread, which the sanitizer build holds up for longer; the wait stays well
    // short of the 20 s for which a splash that never saw the page would stay.
    tPlaynorRig::WaitFor([&] { return SplashNear(QRgb(display.Pixel(960, 540)), ground, 10); },
                         1000 * (testsupport::kSanitizerSlowdown - 1));
    const QImage last = display.Screen();
    last.save(rig.home + QStringLiteral("/splash-after.png"));
    EXPECT_TRUE(SplashNear(last.pixel(960, 540), ground, 10)) << LogDump().toStdString();
}

}  // namespace
