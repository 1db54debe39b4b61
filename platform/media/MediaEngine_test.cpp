#include "platform/media/MediaEngine.h"
#include "platform/media/DirectVideoThumbnail.h"
#include "platform/media/GraphVideoWindow.h"
#include "platform/media/MediaWaits.h"

#include "testsupport/env/QtPrinters.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/env/WaitUntil.h"
#include "testsupport/servers/HttpServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace {

using testsupport::TestMediaKind;

class MediaEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new QString(testsupport::MakeTempFolder(QStringLiteral("engine")));
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    // One file per kind and length for the whole program; made on first use.
    static QString Media(TestMediaKind kind, int seconds = 6)
    {
        static const char* names[] = {"webm", "ogg", "mov", "flv", "wav"};
        const QString name = QStringLiteral("clip%1.%2").arg(seconds).arg(QLatin1String(names[int(kind)]));
        const QString path = *folder_ + u'/' + name;
        if (QFile::exists(path))
            return path;
        testsupport::TestMediaSpec spec;
        spec.kind = kind;
        spec.seconds = seconds;
        return testsupport::MakeTestMedia(*folder_, name, spec);
    }
    static QString* folder_;
};
QString* MediaEngineTest::folder_ = nullptr;

TEST_F(MediaEngineTest, EveryContainerOpensWithItsLengthSizeAndTheColourOfEachSecond)
{
    for (TestMediaKind kind : {TestMediaKind::WebM, TestMediaKind::Ogg, TestMediaKind::QuickTime, TestMediaKind::Flv}) {
        SCOPED_TRACE(int(kind));
        const QString file = Media(kind);
        ASSERT_FALSE(file.isEmpty());
        platform::MediaEngine engine;
        ASSERT_TRUE(engine.Open(file)) << engine.LastError().toStdString();
        EXPECT_TRUE(engine.HasVideo());
        EXPECT_NEAR(double(engine.Length()), 6000.0, 150.0);
        EXPECT_EQ(engine.VideoSize(), QSize(160, 120));
        // The first picture is there as soon as the file is open.
        EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(engine.CurrentFrame()), testsupport::TestMediaColour(0)));
        // 24-bit pictures from the decoder (the QuickTime file holds RGB JPEG) reach the widget
        // widened to the layout it paints without converting; grabs come in one layout whatever
        // the decoder gave.
        if (kind == TestMediaKind::QuickTime) {
            EXPECT_EQ(engine.CurrentFrame().format(), QImage::Format_RGB32);
        }
        for (int second : {3, 1, 5}) {
            const QImage frame = engine.GrabFrame(second * 1000 + 500);
            EXPECT_EQ(frame.format(), QImage::Format_RGB32);
            EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(frame), testsupport::TestMediaColour(second)))
                << "second " << second << " got " << testsupport::CentreColour(frame).name().toStdString();
        }
    }
}

TEST_F(MediaEngineTest, PlayingShowsThePictureOfTheCurrentSecondAndReportsTheEndOnce)
{
    const QString file = Media(TestMediaKind::WebM, 2);
    ASSERT_FALSE(file.isEmpty());
    platform::MediaEngine engine;
    int ends = 0;
    engine.OnEnd = [&] { ++ends; };
    ASSERT_TRUE(engine.Open(file));
    platform::MediaVideoWidget* widget = engine.VideoWidget();
    widget->resize(80, 60);
    widget->show();
    ASSERT_TRUE(engine.Play());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return engine.Position() >= 1300; }, 10000));
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(widget->CurrentFrame()), testsupport::TestMediaColour(1)));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ends > 0; }, 10000));
    testsupport::WaitUntil([] { return false; }, 200);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_GT(widget->PaintedFrames(), 0);
    delete widget;
}

// A file cut short while it plays (a copy that is being replaced, a disk that loses it) reaches
// its early end as a failure that says so, never as its end; a shorter file put in its place is
// another file, and the one opened plays to its end.
TEST_F(MediaEngineTest, AFileCutShortWhileItPlaysFailsAndOneReplacedPlaysToItsEnd)
{
    for (TestMediaKind kind : {TestMediaKind::WebM, TestMediaKind::Ogg, TestMediaKind::QuickTime, TestMediaKind::Flv,
                               TestMediaKind::Wav}) {
        for (const bool replaced : {false, true}) {
            SCOPED_TRACE(QStringLiteral("kind %1, %2").arg(int(kind)).arg(replaced ? "replaced" : "cut short").toStdString());
            const QString whole = Media(kind);
            ASSERT_FALSE(whole.isEmpty());
            const QString file = *folder_ + QStringLiteral("/playing-") + QFileInfo(whole).fileName();
            QFile::remove(file);
            ASSERT_TRUE(QFile::copy(whole, file));
            platform::MediaEngine engine;
            int ends = 0;
            QStringList errors;
            engine.OnEnd = [&] { ++ends; };
            engine.OnError = [&](const QString& error) { errors << error; };
            ASSERT_TRUE(engine.Open(file, true)) << engine.LastError().toStdString();
            ASSERT_TRUE(engine.Play());
            ASSERT_TRUE(testsupport::WaitUntil([&] { return engine.Position() >= 1000; }, 10000));
            const qint64 size = QFileInfo(file).size();
            if (replaced) {
                QFile shorter(file + QStringLiteral(".new"));
                ASSERT_TRUE(shorter.open(QIODevice::WriteOnly));
                shorter.write(QByteArray(int(size / 3), 'x'));
                shorter.close();
                ASSERT_EQ(::rename(QFile::encodeName(shorter.fileName()).constData(), QFile::encodeName(file).constData()), 0);
            } else {
                ASSERT_TRUE(QFile::resize(file, size * 2 / 5));
            }
            ASSERT_TRUE(testsupport::WaitUntil([&] { return ends > 0 || !errors.isEmpty(); }, 20000));
            testsupport::WaitUntil([] { return false; }, 200);
            if (replaced) {
                EXPECT_EQ(ends, 1);
                EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
                EXPECT_GE(engine.Position(), 5000);
            } else {
                EXPECT_EQ(ends, 0) << "a file cut short has not come to its end";
                ASSERT_FALSE(errors.isEmpty());
                std::cout << "[ figures  ] kind " << int(kind) << " cut short: " << errors.first().toStdString() << std::endl;
            }
            EXPECT_FALSE(engine.IsPlaying());
        }
    }
}

// A stop goes back to the start behind the picture on the screen: a clip that has ended keeps
// showing its last picture, not its first, until it is played or moved again.
TEST_F(MediaEngineTest, AStopRewindsBehindThePictureOnTheScreenUntilTheNextPlayOrSeek)
{
    const QString file = Media(TestMediaKind::WebM, 3);
    ASSERT_FALSE(file.isEmpty());
    platform::MediaEngine engine;
    int ends = 0;
    engine.OnEnd = [&] { ++ends; };
    ASSERT_TRUE(engine.Open(file, true));
    platform::MediaVideoWidget* widget = engine.VideoWidget();
    widget->resize(80, 60);
    widget->show();
    const auto onScreen = [&] { return testsupport::CentreColour(widget->grab().toImage()); };
    const auto showing = [&](int second) { return testsupport::CloseColour(onScreen(), testsupport::TestMediaColour(second)); };
    ASSERT_TRUE(engine.Play());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ends > 0; }, 15000));
    ASSERT_TRUE(showing(2)) << onScreen().name().toStdString();

    ASSERT_TRUE(engine.Stop());
    EXPECT_LT(engine.Position(), 100) << "back at the start";
    // The pipeline has decoded its first picture again; the screen keeps the last.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return testsupport::CloseColour(testsupport::CentreColour(engine.CurrentFrame()), testsupport::TestMediaColour(0)); }, 5000));
    testsupport::WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(showing(2)) << "a stop showed " << onScreen().name().toStdString();

    // A move shows the picture where it lands; a stop holds that one in turn; a play shows again.
    ASSERT_TRUE(engine.Seek(1500));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return showing(1); }, 5000)) << onScreen().name().toStdString();
    ASSERT_TRUE(engine.Stop());
    testsupport::WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(showing(1)) << onScreen().name().toStdString();
    ASSERT_TRUE(engine.Play());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return showing(0); }, 5000)) << "the next play starts from the first picture";
    delete widget;
}

TEST_F(MediaEngineTest, AWidenedPictureSomeoneHoldsIsNotOverwrittenByLaterOnes)
{
    // The widened pictures are reused once nobody holds them; one still held keeps its second.
    const QString file = Media(TestMediaKind::QuickTime, 3);
    ASSERT_FALSE(file.isEmpty());
    platform::MediaEngine engine;
    ASSERT_TRUE(engine.Open(file));
    const QImage held = engine.CurrentFrame();
    ASSERT_TRUE(testsupport::CloseColour(testsupport::CentreColour(held), testsupport::TestMediaColour(0)));
    platform::MediaVideoWidget* widget = engine.VideoWidget();
    widget->resize(80, 60);
    widget->show();
    ASSERT_TRUE(engine.Play());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return engine.Position() >= 2300; }, 10000));
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(engine.CurrentFrame()), testsupport::TestMediaColour(2)));
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(held), testsupport::TestMediaColour(0)))
        << testsupport::CentreColour(held).name().toStdString();
    EXPECT_GT(widget->PaintedFrames(), 0);
    delete widget;
}

TEST_F(MediaEngineTest, LoopingMediaStartAgainInsteadOfEnding)
{
    const QString file = Media(TestMediaKind::Wav, 1);
    ASSERT_FALSE(file.isEmpty());
    platform::MediaEngine engine;
    int ends = 0;
    engine.OnEnd = [&] { ++ends; };
    engine.SetLoop(true);
    ASSERT_TRUE(engine.Open(file));
    EXPECT_FALSE(engine.HasVideo());
    EXPECT_TRUE(engine.HasAudio());
    ASSERT_TRUE(engine.Play());
    qint64 last = 0;
    bool wrapped = false;
    testsupport::WaitUntil([&] {
        const qint64 now = engine.Position();
        wrapped = wrapped || now + 300 < last;
        last = now;
        return false;
    }, 2600);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(engine.IsPlaying());
}

TEST_F(MediaEngineTest, FilesThatCannotBeDecodedFailWithATextAndSoundHasNoFrames)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("broken"));
    QFile broken(folder + QStringLiteral("/broken.avi"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray("RIFF\x10\x00\x00\x00" "AVI LIST", 16) + QByteArray(4000, '\x5a'));
    broken.close();
    platform::MediaEngine engine;
    EXPECT_FALSE(engine.Open(broken.fileName()));
    EXPECT_FALSE(engine.LastError().isEmpty());
    EXPECT_FALSE(engine.IsOpen());
    EXPECT_FALSE(engine.Open(folder + QStringLiteral("/missing.webm")));
    EXPECT_FALSE(engine.Play());
    EXPECT_EQ(engine.Position(), 0);

    int width = -1, height = -1;
    qint64 length = 0;
    ASSERT_TRUE(platform::ProbeMedia(Media(TestMediaKind::Wav, 1), width, height, length));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_NEAR(double(length), 1000.0, 60.0);
    ASSERT_TRUE(engine.Open(Media(TestMediaKind::Wav, 1)));
    EXPECT_TRUE(engine.GrabFrame(500).isNull());
}

// A media name that leads to a pipe or a device is refused before the engine opens it, named as a
// path or as a file address: a pipe would hold the opening thread until something wrote to it, and
// /dev/zero would be read for ever. A regular file's address still plays.
TEST_F(MediaEngineTest, APipeOrADeviceIsRefusedAtOnceByPathAndByFileAddress)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("notfiles"));
    const QString pipe = folder + QStringLiteral("/pipe.webm");
    const QString zero = folder + QStringLiteral("/zero.webm");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const struct {
        QString name;
        const char* reason;
    } cases[] = {
        {pipe, "not a regular file: a pipe"},
        {QUrl::fromLocalFile(pipe).toString(), "not a regular file: a pipe"},
        {zero, "not a regular file: a device"},
        {QUrl::fromLocalFile(zero).toString(), "not a regular file: a device"},
    };
    for (const auto& c : cases) {
        // Were the pipe opened, a writer would free the engine rather than leave the test hung.
        std::atomic<bool> done{false};
        std::thread freer([&] {
            for (int i = 0; i < 100 && !done; ++i)
                QThread::msleep(50);
            if (!done)
                if (const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close(fd);
        });
        QElapsedTimer took;
        took.start();
        platform::MediaEngine engine;
        const bool opened = engine.Open(c.name, true);
        done = true;
        freer.join();
        EXPECT_FALSE(opened) << c.name.toStdString();
        EXPECT_EQ(engine.LastError(), QString::fromLatin1(c.reason)) << c.name.toStdString();
        EXPECT_LT(took.elapsed(), 2000) << c.name.toStdString();
    }
    platform::MediaEngine engine;
    EXPECT_TRUE(engine.Open(QUrl::fromLocalFile(Media(TestMediaKind::Wav, 1)).toString(), true)) << engine.LastError().toStdString();
}

TEST_F(MediaEngineTest, AFileStillComingUpAfterTheFirstWaitIsWaitedForAndAStreamIsNot)
{
    // A first wait far shorter than any pipeline takes to come up: what a cold decoder's first
    // start is on a busy machine to the usual limit. The file opens all the same, on its first
    // picture, and plays whole.
    const QString file = Media(TestMediaKind::WebM, 2);
    ASSERT_FALSE(file.isEmpty());
    platform::MediaEngine engine;
    ASSERT_TRUE(engine.Open(file, false, 1)) << engine.LastError().toStdString();
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(engine.CurrentFrame()), testsupport::TestMediaColour(0)));
    EXPECT_NEAR(double(engine.Length()), 2000.0, 100.0);
    int ends = 0;
    engine.OnEnd = [&] { ++ends; };
    ASSERT_TRUE(engine.Play());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ends == 1; }, 10000));

    // A file that fails still fails, with its reason, and does not wait out the longer limit.
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("cold"));
    QFile broken(folder + QStringLiteral("/broken.webm"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray::fromHex("1a45dfa3") + QByteArray(6000, '\x33'));
    broken.close();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(engine.Open(broken.fileName(), false, 1));
    EXPECT_FALSE(engine.LastError().isEmpty());
    EXPECT_LT(clock.elapsed(), platform::MediaEngine::kColdStartLimitMs / 2);
}

// A stream whose server never answers: the open waits its whole limit. Inside a serving scope the
// thread's timers go on ticking meanwhile; outside one the wait blocks as it always did.
TEST_F(MediaEngineTest, AStalledStreamsWaitServesTheThreadOnlyInsideAServingScope)
{
    testsupport::HttpServer server;
    testsupport::HttpServer::Response stalled;
    stalled.body = QByteArray(200000, '\x42');
    stalled.contentType = "video/webm";
    stalled.headerDelayMs = 60000;
    server.Serve("/stalled.webm", stalled);
    for (bool serving : {false, true}) {
        SCOPED_TRACE(serving);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        std::optional<platform::MediaWaitsServeEvents> scope;
        if (serving)
            scope.emplace();
        platform::MediaEngine engine;
        engine.SetWaitsServeEvents(true);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(engine.Open(server.Url("/stalled.webm"), true, 1500));
        EXPECT_GE(clock.elapsed(), 1400) << "the stream had its whole limit";
        EXPECT_FALSE(engine.LastError().isEmpty());
        if (serving) {
            EXPECT_GE(ticks, 10) << "the timer ticked while the open waited";
        } else {
            EXPECT_EQ(ticks, 0) << "nothing ran inside an engine's call";
        }
    }
}

// Every wait of an engine that allows it (open, seek, pause, stop) serves what is waiting on the
// thread inside a serving scope, and nothing outside one; an engine that does not allow it (a
// plug-in's) never serves.
TEST_F(MediaEngineTest, EveryWaitServesWhatIsWaitingInsideAServingScope)
{
    const QString file = Media(TestMediaKind::WebM, 2);
    ASSERT_FALSE(file.isEmpty());
    struct Case {
        const char* what;
        std::function<bool(platform::MediaEngine&)> call;
    } cases[] = {
        {"open", [&](platform::MediaEngine& e) { return e.Open(file, true); }},
        {"seek while paused", [](platform::MediaEngine& e) { return e.Seek(1200); }},
        {"pause while playing", [](platform::MediaEngine& e) { return e.Play() && e.Pause(); }},
        {"stop", [](platform::MediaEngine& e) { return e.Play() && e.Stop(); }},
    };
    for (const Case& c : cases) {
        for (int run = 0; run < 3; ++run) {
            const bool scoped = run > 0;
            const bool allowed = run < 2;
            const bool serving = scoped && allowed;
            SCOPED_TRACE(std::string(c.what) + (scoped ? " in a scope" : "") + (allowed ? "" : " not allowed"));
            platform::MediaEngine engine;
            engine.SetWaitsServeEvents(allowed);
            if (QLatin1String(c.what) != QLatin1String("open")) {
                ASSERT_TRUE(engine.Open(file, true));
            }
            bool inside = false;
            bool ran = false;
            QTimer::singleShot(0, [&] { ran = inside; });
            std::optional<platform::MediaWaitsServeEvents> scope;
            if (scoped)
                scope.emplace();
            inside = true;
            EXPECT_TRUE(c.call(engine));
            inside = false;
            scope.reset();
            QCoreApplication::processEvents();
            EXPECT_EQ(ran, serving);
        }
    }
}

TEST_F(MediaEngineTest, ClosedPipelinesLeaveNoGStreamerObjectOrThreadBehind)
{
    const QString file = Media(TestMediaKind::Ogg, 2);
    ASSERT_FALSE(file.isEmpty());
    {
        // The first open starts GStreamer's own process-wide threads; they are not the pipeline's.
        platform::MediaEngine warm;
        ASSERT_TRUE(warm.Open(file));
        warm.Play();
    }
    ASSERT_TRUE(testsupport::WaitUntil([] { return platform::LiveMediaPipelines() == 0; }, 5000));
    const int threads = platform::ProcessThreadCount();
    for (int i = 0; i < 30; ++i) {
        platform::MediaEngine engine;
        ASSERT_TRUE(engine.Open(file));
        engine.Play();
        if (i % 2)
            engine.Close();
    }
    EXPECT_TRUE(testsupport::WaitUntil([] { return platform::LiveMediaPipelines() == 0; }, 5000));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return platform::ProcessThreadCount() <= threads; }, 5000))
        << platform::ProcessThreadCount() << " threads, " << threads << " before";
}

TEST_F(MediaEngineTest, DecoderPictureMemoryIsReusedByTheNextPipelines)
{
    // Pictures large enough for the kept memory (640x480 YUV, about 450 KB each).
    testsupport::TestMediaSpec spec;
    spec.kind = TestMediaKind::WebM;
    spec.seconds = 1;
    spec.width = 640;
    spec.height = 480;
    spec.sound = false;
    const QString file = testsupport::MakeTestMedia(*folder_, QStringLiteral("vga.webm"), spec);
    ASSERT_FALSE(file.isEmpty());
    auto playOnce = [&] {
        platform::MediaEngine engine;
        if (!engine.Open(file))
            return false;
        const bool colour = testsupport::CloseColour(testsupport::CentreColour(engine.CurrentFrame()), testsupport::TestMediaColour(0));
        engine.Play();
        return testsupport::WaitUntil([&] { return engine.Position() >= 300; }, 10000) && colour;
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(playOnce());
    const qint64 settled = platform::FrameMemoryBytes();
    EXPECT_GT(settled, 0) << "the decoder's pictures come from the kept memory";
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(playOnce()) << "pass " << i;
    // Every pipeline takes what the one before gave back; memory that is not given back or not
    // reused would grow by a pool of pictures on every pass.
    EXPECT_LE(platform::FrameMemoryBytes(), settled + 3 * 640 * 480 * 3 / 2 + 3 * 4096)
        << platform::FrameMemoryBytes() << " bytes, " << settled << " after the first passes";
}

}  // namespace

namespace {

TEST_F(MediaEngineTest, AFrameGrabGivesThatSecondsColourAndFailsWithoutVideo)
{
    QImage bitmap;
    qint64 length = -1;
    ASSERT_TRUE(platform::GrabVideoFrame(Media(TestMediaKind::Ogg), bitmap, length));
    EXPECT_NEAR(double(length), 6000.0, 150.0);
    EXPECT_EQ(bitmap.size(), QSize(160, 120));
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(bitmap), testsupport::TestMediaColour(3)))
        << "half the length is the fourth second";
    ASSERT_TRUE(platform::GrabVideoFrameAt(Media(TestMediaKind::WebM), 4200, bitmap, length));
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(bitmap), testsupport::TestMediaColour(4)));

    length = -1;
    QImage untouched;
    EXPECT_FALSE(platform::GrabVideoFrame(Media(TestMediaKind::Wav, 1), untouched, length));
    EXPECT_EQ(length, -1) << "the length is left as it was";
    EXPECT_TRUE(untouched.isNull());
}

TEST_F(MediaEngineTest, ThePictureIsPlacedInItsOwnerAndHiddenAgain)
{
    platform::MediaEngine engine;
    QWidget owner;
    owner.resize(200, 100);
    EXPECT_FALSE(platform::PlaceGraphVideoWindow(engine, &owner, QRect(0, 0, 10, 10))) << "nothing open";
    ASSERT_TRUE(engine.Open(Media(TestMediaKind::WebM)));
    ASSERT_TRUE(platform::PlaceGraphVideoWindow(engine, &owner, QRect(10, 20, 100, 50)));
    owner.show();
    EXPECT_EQ(engine.VideoWidget()->parentWidget(), &owner);
    EXPECT_EQ(engine.VideoWidget()->geometry(), QRect(10, 20, 100, 50));
    EXPECT_TRUE(engine.VideoWidget()->isVisible());
    // Stretched over its rectangle: the first second's colour fills it.
    const QImage shown = owner.grab().toImage();
    EXPECT_TRUE(testsupport::CloseColour(shown.pixelColor(12, 22), testsupport::TestMediaColour(0)));
    EXPECT_TRUE(testsupport::CloseColour(shown.pixelColor(108, 68), testsupport::TestMediaColour(0)));
    EXPECT_EQ(shown.pixelColor(150, 90), owner.palette().color(QPalette::Window));
    platform::HideGraphVideoWindow(engine);
    EXPECT_FALSE(engine.VideoWidget()->isVisible());
}

}  // namespace
