/*
 * Tests the free functions that play, pause, stop, free and measure a medium and set its volume. A
 * recording medium shows which calls get through; the tests for real kinds wrap a gif, FLV, movie
 * or graph in its medium, call the free functions on it and read the result from the control, the
 * engine or the medium. The gif runs on a clock the test moves by hand, while the sound and the
 * playing graphs run in real time.
 */
#include "core/controls/media/DisplayMedia.h"

#include "core/controls/media/FLVPlayer.h"
#include "core/controls/media/QTMovie.h"
#include "core/controls/media/TransparentAnimatedGIF.h"
#include "platform/media/MediaEngine.h"
#include "testsupport/fixtures/GifWriter.h"
#include "testsupport/servers/HttpServer.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/env/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// A medium of a kind the family knows nothing of: only the abstract calls, which it records.
class tDisplayMediaRecorder final : public tPageMedia {
public:
    // The list belongs to the test, not to the recorder, so the recorded calls can still be read
    // after FreeDisplayMedia has destroyed the medium.
    explicit tDisplayMediaRecorder(QStringList& calls, bool throws = false) : calls_(calls), throws_(throws) {}
    void Play() override { Note("play"); }
    void Pause(bool hold) override { Note(hold ? "hold" : "pause"); }
    void Stop(bool final, bool) override { Note(final ? "stop final" : "stop"); }

private:
    void Note(const char* what)
    {
        calls_ << what;
        if (throws_)
            throw std::runtime_error("failing medium");
    }
    QStringList& calls_;
    bool throws_;
};

// The static is filled once, on the first call, so the graph tests share one three-second clip.
// Callers check for an empty path before they use it.
QString DisplayMediaVideo()
{
    static const QString path = [] {
        testsupport::TestMediaSpec spec;
        spec.seconds = 3;
        return testsupport::MakeTestMedia(testsupport::MakeTempFolder(QStringLiteral("dm")), QStringLiteral("clip.webm"), spec);
    }();
    return path;
}

}  // namespace

TEST(DisplayMedia, UnknownKindsPassThroughAndFailuresAreSwallowed)
{
    QStringList calls;
    tDisplayMediaRecorder plain(calls);
    PlayDisplayMedia(&plain);
    SetDisplayMediaVolume(&plain, 1234);
    SetDisplayMediaPosition(&plain, 500);
    EXPECT_EQ(GetDisplayMediaLength(&plain), 0);
    EXPECT_EQ(GetDisplayMediaPosition(&plain), 0);
    EXPECT_EQ(calls, QStringList{"play"});

    // Every routine takes null, and a medium that throws does not stop the caller.
    PlayDisplayMedia(nullptr);
    FreeDisplayMedia(nullptr, false);
    QStringList failing;
    tDisplayMediaRecorder bad(failing, true);
    PlayDisplayMedia(&bad);
    // The flags must arrive unchanged: true here is the hold flag, and the first true of the stop
    // below is its final flag. Each call must also return normally although Note threw.
    PauseDisplayMedia(&bad, true);
    StopDisplayMedia(&bad, true, false);
    EXPECT_EQ(failing, (QStringList{"play", "hold", "stop final"}));
}

TEST(DisplayMedia, FreeingStopsOnlyWhatIsNotStoppedAndFreesTheControl)
{
    for (bool alreadyStopped : {false, true}) {
        QStringList calls;
        // The medium is handed over and destroyed in the call. One that is still going gets a
        // single plain stop, not a final one; one already stopped gets no call at all.
        FreeDisplayMedia(std::make_unique<tDisplayMediaRecorder>(calls), alreadyStopped);
        EXPECT_EQ(calls, alreadyStopped ? QStringList{} : QStringList{"stop"}) << alreadyStopped;
    }
    auto* gif = new tTransparentAnimatedGIF(nullptr, 0, false, nullptr);
    // QPointer turns null when the object it watches is deleted, so it can tell that the gif is
    // gone without touching freed memory.
    QPointer<QObject> watch(gif);
    FreeDisplayMedia(std::make_unique<tGifMedia>(gif, true), false);
    EXPECT_TRUE(watch.isNull()) << "the control goes with its medium";
}

TEST(DisplayMedia, VolumeMappingsOfEachKind)
{
    auto* flv = new TFLVPlayer;
    tFlvMedia flvMedia(flv, {});
    auto* movie = new TQTMovie;
    tQTMedia movieMedia(movie, {});
    auto engine = std::make_unique<platform::MediaEngine>();
    platform::MediaEngine* graphEngine = engine.get();
    tGraphMedia graph(std::move(engine), {});
    // The expected numbers drop fractions instead of rounding. For 655, the FLV scale gives 655 /
    // 656 and so 0, the graph 655 * 10000 / 65535 = 99.9 and so 99, and the movie 655 * 256 /
    // 65535 = 2.6 and so 2.
    struct Case {
        int volume;
        int flv;        // 0..99
        int graph;      // 0..10000
        int movie;      // 0..256
    } cases[] = {
        {65535, 99, 10000, 256},
        {655, 0, 99, 2},
        {514, 0, 78, 2},  // well below full: the movie's scale covers the whole range
        {0, 0, 0, 0},
        {70000, 99, 10000, 256},  // out of range values are clamped first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        SetDisplayMediaVolume(&flvMedia, c.volume);
        SetDisplayMediaVolume(&graph, c.volume);
        SetDisplayMediaVolume(&movieMedia, c.volume);
        EXPECT_EQ(flv->Volume(), c.flv);
        // The engine holds a fraction of 1. Rounding to the nearest step keeps a binary fraction
        // just under 0.0099 from reading as 98.
        EXPECT_EQ(std::lround(graphEngine->Volume() * 10000), c.graph);
        EXPECT_EQ(movie->PreferredVolume(), c.movie);
    }
    delete movie;
    delete flv;
}

TEST(DisplayMedia, PlayingAPausedGifStartsAtItsFirstFrameInThePreviewOnly)
{
    using testsupport::SolidFrame;
    // Three frames of one colour each, with a delay of 10 hundredths of a second: frame 0 covers
    // the first 100 ms, frame 1 the next 100 and frame 2 the last.
    const QByteArray bytes = testsupport::MakeGif(QSize(4, 4), {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                                                  {SolidFrame(QRect(0, 0, 4, 4), 0, 10), SolidFrame(QRect(0, 0, 4, 4), 1, 10),
                                                   SolidFrame(QRect(0, 0, 4, 4), 2, 10)});
    const QString file = testsupport::MakeTempFolder(QStringLiteral("dmgif")) + QStringLiteral("/three.gif");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    for (bool restart : {true, false}) {
        SCOPED_TRACE(restart);
        tTransparentAnimatedGIF gif(nullptr, 0, false, nullptr);
        int64_t now = 1000;
        // The lambda reads now by reference, so adding to now moves the gif's time at once and the
        // test needs no waiting.
        gif.SetClock([&] { return now; });
        gif.resize(4, 4);
        ASSERT_TRUE(gif.LoadFromFile(file));
        tGifMedia media(&gif, restart);
        EXPECT_EQ(GetDisplayMediaLength(&media), gif.TotalTime());
        PlayDisplayMedia(&media);
        now += 150;
        gif.Animate();
        EXPECT_EQ(gif.CurrentFrame(), 1);
        EXPECT_EQ(GetDisplayMediaPosition(&media), 150) << "milliseconds since the start";
        PauseDisplayMedia(&media, true);
        now += 1000;
        PlayDisplayMedia(&media);
        gif.Animate();
        // The held frame was 1. With restart the second play begins again at 0; without it the gif
        // is expected at 2, not at the frame it was held on.
        EXPECT_EQ(gif.CurrentFrame(), restart ? 0 : 2);
    }
}

TEST(DisplayMedia, StoppingASoundOrMovieRewindsItWherePausingKeepsItsPlace)
{
    testsupport::TestMediaSpec spec;
    spec.kind = testsupport::TestMediaKind::Wav;
    spec.seconds = 4;
    const QString sound =
        testsupport::MakeTestMedia(testsupport::MakeTempFolder(QStringLiteral("dmwav")), QStringLiteral("tone.wav"), spec);
    ASSERT_FALSE(sound.isEmpty());
    // As the preview builds a sound item: no rewind of its own at the end.
    auto* movie = new TQTMovie;
    movie->SetAutoRewind(false);
    movie->SetFileName(sound);
    tQTMedia media(movie, {});
    PlayDisplayMedia(&media);
    // Well away from 0 and far from the end of the four seconds, so the checks below can tell a
    // kept place from a rewound one.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return GetDisplayMediaPosition(&media) >= 800; }, 20000));

    PauseDisplayMedia(&media, true);
    const qint64 paused = GetDisplayMediaPosition(&media);
    EXPECT_GE(paused, 800);
    EXPECT_FALSE(media.IsRunning());

    StopDisplayMedia(&media, false, false);
    EXPECT_FALSE(media.IsRunning());
    EXPECT_EQ(GetDisplayMediaPosition(&media), 0) << "a stop goes back to the start";
    PlayDisplayMedia(&media);
    EXPECT_TRUE(media.IsRunning());
    EXPECT_LT(GetDisplayMediaPosition(&media), paused) << "and the next play starts over";
    StopDisplayMedia(&media, true, false);
    delete movie;
}

TEST(DisplayMedia, AStoppedGraphIsEmptiedUnlessTheFormKeepsItBuilt)
{
    const QString clip = DisplayMediaVideo();
    ASSERT_FALSE(clip.isEmpty());
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        auto engine = std::make_unique<platform::MediaEngine>();
        ASSERT_TRUE(engine->Open(clip, true));
        platform::MediaEngine* e = engine.get();
        // Left empty in the first pass. In the second it answers true for an ordinary stop and
        // false for the final one.
        std::function<bool(bool)> keepBuilt;
        if (keep)
            keepBuilt = [](bool final) { return !final; };
        tGraphMedia graph(std::move(engine), {}, keepBuilt);
        PlayDisplayMedia(&graph);
        EXPECT_TRUE(graph.IsRunning());
        PauseDisplayMedia(&graph, false);
        EXPECT_FALSE(graph.IsRunning());
        StopDisplayMedia(&graph, false, false);
        EXPECT_EQ(e->IsOpen(), keep);
        PlayDisplayMedia(&graph);
        EXPECT_EQ(graph.IsRunning(), keep) << "an emptied graph does not play again";
        StopDisplayMedia(&graph, true, false);
        EXPECT_FALSE(e->IsOpen()) << "the last stop always empties it";
    }
}

TEST(DisplayMedia, PausingAGraphThatCannotSettleGivesUpWithinItsLimit)
{
    // A stream whose server stops sending after the first part: the video plays that part, then
    // starves, and a pause waits for a picture that never comes.
    const QString clip = DisplayMediaVideo();
    ASSERT_FALSE(clip.isEmpty());
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    testsupport::HttpServer server;
    testsupport::HttpServer::Response stalls;
    stalls.body = file.readAll();
    stalls.contentType = "video/webm";
    stalls.chunkSize = int(stalls.body.size() / 2);
    stalls.chunkDelayMs = 60000;
    server.Serve("/clip.webm", stalls);
    auto engine = std::make_unique<platform::MediaEngine>();
    ASSERT_TRUE(engine->Open(server.Url("/clip.webm"), true)) << engine->LastError().toStdString();
    tGraphMedia graph(std::move(engine), {});
    PlayDisplayMedia(&graph);
    // Past the part that came: the pipeline waits for more.
    QThread::msleep(2500);
    // Started after the sleep, so it times the pause alone. The 300 ms on top of kPauseRetryMs
    // allow for the work around the wait.
    QElapsedTimer clock;
    clock.start();
    PauseDisplayMedia(&graph, true);
    EXPECT_LT(clock.elapsed(), tGraphMedia::kPauseRetryMs + 300);
    EXPECT_FALSE(graph.IsRunning());
}
