#include "core/controls/media/TransparentAnimatedGIF.h"

#include "testsupport/fixtures/GifWriter.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QWidget>

using testsupport::GifTestFrame;
using testsupport::MakeGif;
using testsupport::SolidFrame;

namespace {

const QRgb kBlack = qRgb(0, 0, 0), kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255);
const std::vector<QRgb> kPalette = {kBlack, kRed, kGreen, kBlue};
constexpr QRgb kPage = 0xFF777777;

QString WriteGif(const QByteArray& bytes)
{
    static int n = 0;
    const QString path = testsupport::MakeTempFolder("gif") + QString("/anim%1.gif").arg(n++);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A control on a fake clock.
struct Player {
    int64_t now = 1000;
    tTransparentAnimatedGIF gif{nullptr, 0, false, nullptr};

    explicit Player(QSize size = QSize(4, 4))
    {
        gif.SetClock([this] { return now; });
        gif.resize(size);
    }
    bool Load(const QByteArray& bytes) { return gif.LoadFromFile(WriteGif(bytes)); }
    int At(int64_t t)
    {
        now = 1000 + t;
        gif.Animate();
        return gif.CurrentFrame();
    }
    // The screen: the frame inside its region, the page elsewhere.
    QImage Shown() const
    {
        QImage img(gif.size(), QImage::Format_RGB32);
        img.fill(kPage);
        QPainter p(&img);
        p.setClipRegion(gif.WindowRegion().value_or(QRegion(gif.rect())));
        gif.PaintFrame(p);
        return img;
    }
};

QByteArray ThreeFrames(int delayCs)
{
    return MakeGif(QSize(4, 4), kPalette,
                   {SolidFrame({0, 0, 4, 4}, 1, delayCs), SolidFrame({0, 0, 4, 4}, 2, delayCs),
                    SolidFrame({0, 0, 4, 4}, 3, delayCs)});
}

TEST(TransparentAnimatedGIFTest, PicksTheFrameDueAndLoopsWithoutAHandler)
{
    Player p;
    ASSERT_TRUE(p.Load(ThreeFrames(10)));
    EXPECT_EQ(p.gif.TotalTime(), 301);
    EXPECT_EQ(p.gif.CurrentFrame(), 0);
    p.gif.SetAnimating(true);
    struct Step {
        int64_t t;
        int frame;
    };
    const Step steps[] = {{0, 0}, {99, 0}, {100, 1}, {199, 1}, {250, 2}, {299, 2},
                          {300, 0}, {301, 0}, {401, 1}, {602, 0}, {703, 1}};
    for (const Step& s : steps)
        EXPECT_EQ(p.At(s.t), s.frame) << "t=" << s.t;

    // Intervals of 0 play at 20 ms a frame.
    Player fast;
    ASSERT_TRUE(fast.Load(ThreeFrames(0)));
    EXPECT_EQ(fast.gif.TotalTime(), 61);
    fast.gif.SetAnimating(true);
    EXPECT_EQ(fast.At(19), 0);
    EXPECT_EQ(fast.At(20), 1);
    EXPECT_EQ(fast.At(45), 2);

    // Not animating: nothing moves.
    p.gif.SetAnimating(false);
    EXPECT_EQ(p.At(150), 1);
    EXPECT_EQ(p.At(250), 1);
}

TEST(TransparentAnimatedGIFTest, LoopHandlerRestartsOrStops)
{
    for (bool again : {true, false}) {
        Player p;
        ASSERT_TRUE(p.Load(ThreeFrames(10)));
        int asked = 0;
        p.gif.SetLoopHandler([&](tTransparentAnimatedGIF&) {
            ++asked;
            return again;
        });
        p.gif.SetAnimating(true);
        EXPECT_EQ(p.At(250), 2);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(p.At(350), 0) << again;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(p.gif.Animating(), again);
        // Restarted at 350: 150 ms later is frame 1. Stopped: stays on frame 0.
        EXPECT_EQ(p.At(500), again ? 1 : 0);
        EXPECT_EQ(asked, 1);
    }
}

TEST(TransparentAnimatedGIFTest, DisposalComposesFramesAsTheyAsk)
{
    // Red screen kept; green top-left then restored to red; green bottom-right then the
    // background (black); finally one red pixel.
    const QByteArray bytes = MakeGif(QSize(4, 4), kPalette,
                                     {SolidFrame({0, 0, 4, 4}, 1, 10, 1), SolidFrame({0, 0, 2, 2}, 2, 10, 3),
                                      SolidFrame({2, 2, 2, 2}, 2, 10, 2), SolidFrame({0, 0, 1, 1}, 1, 10, 0)},
                                     -1, 0);
    struct Expect {
        int frame;
        QPoint at;
        QRgb colour;
    };
    const Expect expected[] = {
        {0, {0, 0}, kRed},   {0, {3, 3}, kRed},   {1, {0, 0}, kGreen}, {1, {1, 1}, kGreen}, {1, {2, 2}, kRed},
        {2, {0, 0}, kRed},   {2, {3, 3}, kGreen}, {2, {1, 1}, kRed},   {3, {0, 0}, kRed},   {3, {1, 1}, kBlack},
        {3, {3, 3}, kBlack},
    };
    // The last control is too large for its four frames to be rendered at once: they are made
    // as they are shown, from the same composite.
    for (QSize size : {QSize(4, 4), QSize(8, 8), QSize(2100, 2100)}) {
        Player p(size);
        ASSERT_TRUE(p.Load(bytes));
        ASSERT_EQ(p.gif.FrameCount(), 4);
        EXPECT_EQ(p.gif.RendersAsShown(), size.width() > 8);
        const int scale = size.width() / 4;
        for (const Expect& e : expected) {
            p.gif.ShowFrame(e.frame);
            EXPECT_FALSE(p.gif.WindowRegion().has_value());
            EXPECT_EQ(p.Shown().pixel(e.at * scale + QPoint(scale - 1, scale - 1)), e.colour)
                << "frame " << e.frame << " at " << e.at.x() << "," << e.at.y() << " size " << size.width();
        }
    }
}

TEST(TransparentAnimatedGIFTest, TransparentPartsLetThePageThrough)
{
    // Index 3 is transparent. Frame 0: left half transparent, right half red. Frame 1: nothing
    // but transparent pixels (disposal 2 clears to the transparent colour). Frame 2: green dot.
    GifTestFrame half = SolidFrame({0, 0, 4, 4}, 1, 10, 2, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            half.indices[size_t(y * 4 + x)] = 3;
    const QByteArray bytes = MakeGif(QSize(4, 4), kPalette,
                                     {half, SolidFrame({0, 0, 4, 4}, 3, 10, 1, 3), SolidFrame({1, 1, 1, 1}, 2, 10, 0, 3)});
    Player p(QSize(8, 8));
    ASSERT_TRUE(p.Load(bytes));
    ASSERT_EQ(p.gif.FrameCount(), 3);
    const auto& infos = p.gif.FrameInfos();
    ASSERT_TRUE(infos[0].region.has_value());
    EXPECT_TRUE((*infos[0].region ^ QRegion(4, 0, 4, 8)).isEmpty());

    QImage shown = p.Shown();
    EXPECT_EQ(shown.pixel(1, 1), kPage);
    EXPECT_EQ(shown.pixel(6, 6), kRed);

    // A wholly transparent frame shows nothing at all.
    p.gif.ShowFrame(1);
    ASSERT_TRUE(p.gif.WindowRegion().has_value());
    EXPECT_TRUE(p.gif.WindowRegion()->isEmpty());
    shown = p.Shown();
    for (QPoint at : {QPoint(0, 0), QPoint(7, 7), QPoint(4, 4)})
        EXPECT_EQ(shown.pixel(at), kPage);

    p.gif.ShowFrame(2);
    EXPECT_TRUE((*p.gif.WindowRegion() ^ QRegion(2, 2, 2, 2)).isEmpty());
    EXPECT_EQ(p.Shown().pixel(3, 3), kGreen);
    EXPECT_EQ(p.Shown().pixel(6, 6), kPage);
}

TEST(TransparentAnimatedGIFTest, SmoothScalingKeepsAnExactMask)
{
    GifTestFrame half = SolidFrame({0, 0, 4, 4}, 1, 10, 0, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            half.indices[size_t(y * 4 + x)] = 3;
    const QByteArray bytes = MakeGif(QSize(4, 4), kPalette, {half});
    struct Case {
        uint8_t mode;
        bool smoothTransparent;
        bool blended; // the edge between red and the transparent blue is averaged
    };
    const Case cases[] = {{0, true, false}, {1, true, true}, {2, true, true}, {2, false, false}, {1, false, false}};
    for (const Case& c : cases) {
        tTransparentAnimatedGIF gif(nullptr, c.mode, c.smoothTransparent, nullptr);
        gif.resize(40, 40);
        ASSERT_TRUE(gif.LoadFromFile(WriteGif(bytes)));
        ASSERT_TRUE(gif.WindowRegion().has_value());
        EXPECT_TRUE((*gif.WindowRegion() ^ QRegion(20, 0, 20, 40)).isEmpty()) << int(c.mode) << c.smoothTransparent;
        const QRgb edge = gif.FrameInfos()[0].image.pixel(20, 20);
        EXPECT_EQ(edge != kRed, c.blended) << int(c.mode) << c.smoothTransparent;
    }
}

TEST(TransparentAnimatedGIFTest, ResizeSeekAndFailedLoads)
{
    Player p(QSize(4, 4));
    ASSERT_TRUE(p.Load(ThreeFrames(10)));
    p.gif.ShowFrame(2);
    p.gif.show(); // a hidden control hears of its size only when shown
    p.gif.resize(12, 6);
    EXPECT_EQ(p.gif.CurrentFrame(), 2);
    EXPECT_EQ(p.gif.FrameInfos()[0].image.size(), QSize(12, 6));
    EXPECT_EQ(p.Shown().pixel(11, 5), kBlue);

    p.now = 5000;
    p.gif.SeekTo(150);
    EXPECT_EQ(p.gif.CurrentFrame(), 1);
    EXPECT_FALSE(p.gif.Animating());
    EXPECT_EQ(p.gif.Position(), 100);
    p.gif.SetAnimating(true);
    p.now = 5000 + 20;
    EXPECT_EQ(p.gif.Position(), 170);

    for (const QByteArray& bad : {QByteArray("GIF89a broken"), QByteArray()}) {
        Player failed;
        EXPECT_FALSE(failed.Load(bad));
        EXPECT_EQ(failed.gif.CurrentFrame(), -1);
        EXPECT_EQ(failed.Shown().pixel(0, 0), kBlack);
    }
    Player missing;
    EXPECT_FALSE(missing.gif.LoadFromFile("/nonexistent/file.gif"));
}

TEST(TransparentAnimatedGIFTest, ALongAnimationHoldsOneFrameAtATimeAndShowsEachInItsColour)
{
    // 400 frames, each of its own colour, on a control where all of them rendered at once would
    // take 190 MB.
    std::vector<QRgb> palette;
    for (int i = 0; i < 200; ++i)
        palette.push_back(qRgb(i, 255 - i, (i * 7) % 256));
    std::vector<GifTestFrame> frames;
    const int count = 400;
    for (int i = 0; i < count; ++i)
        frames.push_back(SolidFrame({0, 0, 8, 8}, uint8_t(i % 200), 10));
    Player p(QSize(400, 300));
    ASSERT_TRUE(p.Load(MakeGif(QSize(8, 8), palette, frames)));
    ASSERT_EQ(p.gif.FrameCount(), count);
    EXPECT_TRUE(p.gif.RendersAsShown());
    auto held = [&] {
        int images = 0;
        for (const tTransparentInfo& info : p.gif.FrameInfos())
            images += info.image.isNull() ? 0 : 1;
        return images;
    };
    EXPECT_EQ(held(), 1);
    p.gif.SetAnimating(true);
    // The frame due at t, caught up over as many calls as that takes.
    auto showAt = [&](int64_t t) {
        const int due = int((t % p.gif.TotalTime()) / 100);
        for (int call = 0; call < 1000 && p.gif.CurrentFrame() != due; ++call)
            p.At(t);
        return due;
    };
    for (const int64_t t : {0, 150, 250, 12345, 39950, 40001 + 50, 20000}) {
        const int frame = showAt(t);
        ASSERT_EQ(p.gif.CurrentFrame(), frame) << "t=" << t;
        EXPECT_EQ(p.Shown().pixel(200, 150), palette[size_t(frame % 200)]) << "t=" << t;
        EXPECT_EQ(held(), 1) << "t=" << t;
    }
}

}  // namespace

// A page with a picture under a GIF whose one square moves down frame by frame and is wiped
// before the next frame (disposal 2), as a bouncing ball is: what reaches the screen holds one
// square at a time, not the trail of all the squares shown so far.
TEST(TransparentAnimatedGIFTest, AMovingFigureLeavesNoTrailOnTheScreen)
{
    std::vector<GifTestFrame> frames;
    for (int n = 0; n < 6; ++n)
        frames.push_back(SolidFrame({0, 0, 20, 120}, 0, 10, 2, 0));
    for (int n = 0; n < 6; ++n)
        for (int y = n * 20; y < n * 20 + 20; ++y)
            for (int x = 0; x < 20; ++x)
                frames[size_t(n)].indices[size_t(y * 20 + x)] = 1;  // a red square, lower in each frame
    QWidget page;
    page.setAutoFillBackground(true);
    page.setGeometry(0, 0, 60, 160);
    // The picture under the GIF paints all of its pixels itself, as page pictures do.
    class tPicture : public QWidget {
    public:
        explicit tPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

    protected:
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(kGreen)); }
    } picture(&page);
    picture.setGeometry(page.rect());
    int64_t now = 1000;
    tTransparentAnimatedGIF gif(&page, 0, false, nullptr);
    gif.SetClock([&] { return now; });
    gif.setGeometry(20, 20, 20, 120);
    ASSERT_TRUE(gif.LoadFromFile(WriteGif(MakeGif({20, 120}, kPalette, frames))));
    page.show();
    gif.SetAnimating(true);
    auto onScreen = [&] {
        QCoreApplication::processEvents();
        return page.screen()->grabWindow(page.winId()).toImage();
    };
    for (int n = 0; n < 6; ++n) {
        now = 1000 + n * 100 + 50;
        gif.Animate();
        ASSERT_EQ(gif.CurrentFrame(), n);
        const QImage shown = onScreen();
        int red = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                red += shown.pixel(x, y) == kRed;
        EXPECT_EQ(red, 20 * 20) << "frame " << n;
        EXPECT_EQ(shown.pixel(30, 20 + n * 20 + 10), kRed) << "frame " << n;
    }
}
