#include "platform/flash/ShockwaveFlash.h"

#include "platform/web/WebView.h"

#include "testsupport/fixtures/SwfWriter.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainterPath>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::SwfWriter;

class ShockwaveFlashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VORLANE_RUFFLE_DIR", (testsupport::BinFolder() + QStringLiteral("/ruffle")).toLocal8Bit());
        folder_ = testsupport::MakeTempFolder(QStringLiteral("flash"));
    }

    QString Save(const SwfWriter& movie, const QString& name)
    {
        const QString path = folder_ + u'/' + name;
        EXPECT_TRUE(movie.Save(path));
        return path;
    }

    // Starting Ruffle compiles its code: generous, since tests run in parallel.
    static constexpr int kStartMs = 90000;
    QString folder_;
};

bool NearSwfColour(QRgb pixel, QColor want)
{
    return std::abs(qRed(pixel) - want.red()) < 24 && std::abs(qGreen(pixel) - want.green()) < 24 &&
           std::abs(qBlue(pixel) - want.blue()) < 24;
}

TEST_F(ShockwaveFlashTest, PlaysAMovieAndPassesItsCallsBothWays)
{
    SwfWriter w(QSize(200, 100), 25);
    w.Background(QColor(0, 128, 0)).RectangleShape(1, QSize(40, 40), QColor(255, 0, 0)).Place(1, 1, QPoint(10, 10));
    w.Actions(SwfWriter::ExternalCall(QStringLiteral("answer"), QStringLiteral("GET"), {QStringLiteral("GETPAGEID")}));
    w.ShowFrame();
    // Played once: a movie that loops calls again, and a slow machine may run frames back to back
    // before the first answer is looked at.
    w.Actions(SwfWriter::FSCommand(QStringLiteral("hello"), QStringLiteral("a=b")).Op(vln::flash::kActionStop));
    w.Place(1, 0, QPoint(100, 50)).ShowFrame();
    const QString path = Save(w, QStringLiteral("calls.swf"));

    vln::flash::TShockwaveFlash flash;
    flash.resize(200, 100);
    flash.show();
    QStringList fs;
    QStringList requests;
    flash.OnFSCommand = [&](vln::flash::TShockwaveFlash&, const QString& c, const QString& a) { fs << c + u'|' + a; };
    flash.OnFlashCall = [&](vln::flash::TShockwaveFlash&, const QString& request) {
        requests << request;
        return QStringLiteral("<string>PAGE&amp;1</string>");
    };
    ASSERT_TRUE(flash.SetMovie(path));
    EXPECT_EQ(flash.FlashVersion(), 0x80000);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return flash.IsReady(); }, kStartMs));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !fs.isEmpty(); }, 20000));
    EXPECT_EQ(fs.first(), QStringLiteral("hello|a=b"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first(),
              QStringLiteral("<invoke name=\"GET\" returntype=\"xml\"><arguments><string>GETPAGEID</string></arguments></invoke>"));
    EXPECT_EQ(flash.GetVariable(QStringLiteral("answer")), QStringLiteral("PAGE&1"));
    flash.SetVariable(QStringLiteral("fromHost"), QStringLiteral("x y"));
    EXPECT_EQ(flash.GetVariable(QStringLiteral("fromHost")), QStringLiteral("x y"));
    EXPECT_EQ(flash.TGetPropertyNum(QStringLiteral("/"), 8), 40);
    // The stage's colour beside the square, once the engine has handed the frame over.
    QImage picture;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            picture = flash.Grab();
            return NearSwfColour(picture.pixel(190, 10), QColor(0, 128, 0));
        },
        20000))
        << std::hex << picture.pixel(190, 10);
}

// Outlines the writer turns into shapes fill where the path is filled, whichever way each outline
// goes round: a square with a square hole, drawn round the other way from the writer's rectangles,
// shows its ring and the stage through its hole; a white square at half opacity shows grey on black.
TEST_F(ShockwaveFlashTest, OutlinesWithHolesAndFadedShapesDrawAsMeant)
{
    QPainterPath ring;
    ring.moveTo(0, 0);  // round the outside anticlockwise on the screen...
    ring.lineTo(0, 60);
    ring.lineTo(60, 60);
    ring.lineTo(60, 0);
    ring.closeSubpath();
    ring.moveTo(20, 20);  // ...and the hole the same way
    ring.lineTo(20, 40);
    ring.lineTo(40, 40);
    ring.lineTo(40, 20);
    ring.closeSubpath();
    SwfWriter w(QSize(200, 100), 25);
    w.Background(QColor(0, 0, 0))
        .PathShape(1, ring, QColor(255, 0, 0))
        .RectangleShape(2, QSize(60, 60), QColor(255, 255, 255))
        .Place(1, 1, QPoint(10, 20))
        .Place(2, 2, QPoint(120, 20), 128)
        .Actions(SwfWriter::FSCommand(QStringLiteral("drawn"), QString()).Op(vln::flash::kActionStop))
        .ShowFrame();
    const QString path = Save(w, QStringLiteral("outlines.swf"));

    vln::flash::TShockwaveFlash flash;
    flash.resize(200, 100);
    flash.show();
    bool drawn = false;
    flash.OnFSCommand = [&](vln::flash::TShockwaveFlash&, const QString&, const QString&) { drawn = true; };
    ASSERT_TRUE(flash.SetMovie(path));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return flash.IsReady() && drawn; }, kStartMs));
    struct Spot {
        const char* what;
        QPoint at;
        QColor colour;
    };
    const Spot spots[] = {
        {"ring", QPoint(20, 50), QColor(255, 0, 0)},
        {"ring, far side", QPoint(60, 70), QColor(255, 0, 0)},
        {"hole", QPoint(40, 50), QColor(0, 0, 0)},
        {"outside", QPoint(100, 50), QColor(0, 0, 0)},
        {"half white", QPoint(150, 50), QColor(128, 128, 128)},
    };
    QImage picture;
    const auto allAsMeant = [&] {
        for (const Spot& s : spots)
            if (!NearSwfColour(picture.pixel(s.at), s.colour))
                return false;
        return true;
    };
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            picture = flash.Grab();
            return allAsMeant();
        },
        20000));
    for (const Spot& s : spots)
        EXPECT_TRUE(NearSwfColour(picture.pixel(s.at), s.colour)) << s.what << std::hex << " " << picture.pixel(s.at);
}

// The kept page is handed over even while it warms up (it is further on than a new page), but
// counts as ready only once warm; its replacement waits for the taker's first frame, so that
// two compiles of Ruffle never run beside the movie's start; a control that goes without a
// first frame lets the replacement start at once.
TEST_F(ShockwaveFlashTest, AWarmPageIsHandedOverAndReplacedAfterTheFirstFrame)
{
    SwfWriter w(QSize(100, 100), 25);
    w.Background(QColor(0, 0, 200)).ShowFrame();
    const QString path = Save(w, QStringLiteral("warm.swf"));
    vln::flash::TShockwaveFlash::KeepWarmPage(true);
    ASSERT_TRUE(vln::flash::TShockwaveFlash::HasWarmPage());
    EXPECT_FALSE(vln::flash::TShockwaveFlash::WarmPageReady()) << "ready before its compile";
    for (const char* when : {"still warming up", "its warm-up movie starting", "warm"}) {
        SCOPED_TRACE(when);
        if (QByteArray(when) == "warm") {
            ASSERT_TRUE(testsupport::WaitUntil([] { return vln::flash::TShockwaveFlash::WarmPageReady(); }, kStartMs));
        } else if (QByteArray(when) != "still warming up") {
            // Its host page is up and Ruffle is compiling for the warm-up movie (on a fast
            // machine it may be warm already, which must work as well).
            ASSERT_TRUE(testsupport::WaitUntil([] { return vln::flash::TShockwaveFlash::HasWarmPage(); }, 20000));
            QTest::qWait(1500);
        }
        vln::flash::TShockwaveFlash flash;
        flash.resize(100, 100);
        flash.show();
        EXPECT_FALSE(vln::flash::TShockwaveFlash::HasWarmPage()) << "taken";
        QElapsedTimer sinceTaken;
        sinceTaken.start();
        ASSERT_TRUE(flash.SetMovie(path));
        bool replacedEarly = false;
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                // Past the bounded wait (a slow machine), the replacement may start.
                replacedEarly = replacedEarly || (vln::flash::TShockwaveFlash::HasWarmPage() &&
                                                  sinceTaken.elapsed() < vln::flash::TShockwaveFlash::kWarmReplacementLatestMs - 500);
                return flash.IsReady();
            },
            kStartMs));
        EXPECT_FALSE(replacedEarly) << "the replacement started before the movie's first frame";
        // The movie is drawn, not only started: a page taken while its own load was under way
        // once ran the movie without ever drawing it.
        QImage picture;
        EXPECT_TRUE(testsupport::WaitUntil(
            [&] {
                picture = flash.Grab();
                return !picture.isNull() && NearSwfColour(picture.pixel(50, 50), QColor(0, 0, 200));
            },
            20000))
            << std::hex << (picture.isNull() ? 0u : picture.pixel(50, 50));
        ASSERT_TRUE(testsupport::WaitUntil([] { return vln::flash::TShockwaveFlash::HasWarmPage(); }, 20000));
        ASSERT_TRUE(testsupport::WaitUntil([] { return vln::flash::TShockwaveFlash::WarmPageReady(); }, kStartMs));
    }
    {
        vln::flash::TShockwaveFlash neverPlayed;
        EXPECT_FALSE(vln::flash::TShockwaveFlash::HasWarmPage());
    }
    EXPECT_TRUE(testsupport::WaitUntil([] { return vln::flash::TShockwaveFlash::HasWarmPage(); }, 5000))
        << "a control gone before its first frame lets the replacement start";
    vln::flash::TShockwaveFlash::KeepWarmPage(false);
    EXPECT_FALSE(vln::flash::TShockwaveFlash::WarmPageReady());
    EXPECT_FALSE(vln::flash::TShockwaveFlash::HasWarmPage());
}

// A movie whose header passes the control's own check but that Ruffle cannot read: the control
// reports it once with the reason, never becomes ready, and its page shows no error screen
// (the page stays as black as before the movie).
TEST_F(ShockwaveFlashTest, AMovieThePlayerCannotReadFailsWithAReasonAndNoErrorScreen)
{
    SwfWriter w(QSize(100, 100), 25, 0);
    w.Background(QColor(0, 0, 200)).ShowFrame();
    const QString path = Save(w, QStringLiteral("broken.swf"));
    vln::flash::TShockwaveFlash flash;
    flash.resize(160, 120);
    flash.show();
    QStringList failures;
    QObject::connect(&flash, &vln::flash::TShockwaveFlash::movieFailed, [&](const QString& m) { failures << m; });
    ASSERT_TRUE(flash.SetMovie(path)) << flash.LastError().toStdString();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !failures.isEmpty(); }, kStartMs));
    EXPECT_FALSE(failures.first().isEmpty());
    EXPECT_EQ(flash.LastError(), failures.first());
    EXPECT_FALSE(flash.IsReady());
    auto* view = flash.findChild<vln::web::WebView*>();
    ASSERT_NE(view, nullptr);
    // Give the page time to draw whatever it would show, then look at every pixel.
    testsupport::WaitUntil([] { return false; }, 1500);
    const QImage page = view->Grab().convertToFormat(QImage::Format_RGB32);
    int lit = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            lit += qGray(page.pixel(x, y)) > 40;
    EXPECT_EQ(lit, 0) << "the page shows something after the failure";
    EXPECT_EQ(failures.size(), 1);
}

// A grab asked at any moment of the control's life answers a picture of its size (blank until
// the movie has drawn) and never takes the program down: right after creation, all through the
// page's load and the movie's start, hidden, and with a warm page handed over.
TEST_F(ShockwaveFlashTest, AGrabBeforeTheMovieIsReadyIsBlankNotACrash)
{
    SwfWriter w(QSize(100, 100), 25);
    w.Background(QColor(0, 0, 200)).ShowFrame();
    const QString path = Save(w, QStringLiteral("grab.swf"));
    auto grabIsSafe = [](vln::flash::TShockwaveFlash& flash, const char* when) {
        const QImage picture = flash.Grab();
        EXPECT_FALSE(picture.isNull()) << when;
        EXPECT_EQ(picture.size(), flash.size()) << when;
    };
    for (bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "warm page" : "own page");
        if (warm) {
            vln::flash::TShockwaveFlash::KeepWarmPage(true);
            ASSERT_TRUE(testsupport::WaitUntil([] { return vln::flash::TShockwaveFlash::WarmPageReady(); }, kStartMs));
        }
        {
            vln::flash::TShockwaveFlash flash;
            flash.resize(100, 100);
            grabIsSafe(flash, "created, never shown");
            EXPECT_EQ(flash.Grab().pixel(50, 50), qRgb(0, 0, 0)) << "no movie: black";
            flash.show();
            grabIsSafe(flash, "shown, nothing loaded");
            ASSERT_TRUE(flash.SetMovie(path));
            grabIsSafe(flash, "movie asked");
            int grabs = 0;
            ASSERT_TRUE(testsupport::WaitUntil(
                [&] {
                    ++grabs;
                    grabIsSafe(flash, "while the movie starts");
                    return flash.IsReady();
                },
                kStartMs));
            EXPECT_GT(grabs, 1);
            flash.resize(0, 0);
            EXPECT_TRUE(flash.Grab().isNull()) << "no area, no picture";
            flash.resize(100, 100);
            flash.hide();
            grabIsSafe(flash, "hidden");
            flash.close();
            grabIsSafe(flash, "closed");
        }
        vln::flash::TShockwaveFlash::KeepWarmPage(false);
    }
}

// A movie stopped at its first frame (as pages hold their movies until they start) shows its
// stage whole: no play button of the Flash player's own lies over it.
TEST_F(ShockwaveFlashTest, AStoppedMovieShowsItsStageWithoutAPlayButton)
{
    SwfWriter w(QSize(320, 180), 25);
    w.Background(QColor(0, 90, 0)).ShowFrame().ShowFrame();
    const QString path = Save(w, QStringLiteral("stopped.swf"));
    vln::flash::TShockwaveFlash flash;
    flash.resize(320, 180);
    flash.show();
    flash.Stop();
    ASSERT_TRUE(flash.SetMovie(path));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return flash.IsReady(); }, kStartMs));
    // Long enough for the stop after the first frame and what follows it to be drawn.
    QImage picture;
    testsupport::WaitUntil([&] { return false; }, 500);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            picture = flash.Grab();
            return NearSwfColour(picture.pixel(20, 20), QColor(0, 90, 0));
        },
        20000));
    int covered = 0;
    for (int y = 40; y < 140; y += 10)
        for (int x = 100; x < 220; x += 10)
            covered += !NearSwfColour(picture.pixel(x, y), QColor(0, 90, 0));
    EXPECT_EQ(covered, 0) << "points of the stage's middle covered";
}

TEST_F(ShockwaveFlashTest, AMissingFlashPlayerIsAnErrorNotABlankMovie)
{
    SwfWriter w(QSize(100, 100), 25);
    w.Background(QColor(0, 0, 200)).ShowFrame();
    const QString path = Save(w, QStringLiteral("nothing.swf"));
    qputenv("VORLANE_RUFFLE_DIR", testsupport::MakeTempFolder(QStringLiteral("noruffle")).toLocal8Bit());
    vln::flash::TShockwaveFlash flash;
    EXPECT_FALSE(flash.SetMovie(path));
    EXPECT_TRUE(flash.LastError().contains(QStringLiteral("missing"))) << flash.LastError().toStdString();
    EXPECT_TRUE(flash.Movie().isEmpty());
}

// White points of an 8-pixel grid.
int WhitePoints(const QImage& picture)
{
    int white = 0;
    for (int y = 0; y < picture.height(); y += 8)
        for (int x = 0; x < picture.width(); x += 8)
            white += qGray(picture.pixel(x, y)) > 200;
    return white;
}

// From the moment the movie is asked for until its first frame, the control's area on screen is
// black (the page behind the player), never the white that a new Ruffle player clears its stage
// to before the movie has set its background; then the movie's own colour shows. With the warm
// page (handed over and resized) and with the control's own page. The kept page never shows
// white either while it warms up: the view shows its last picture for a moment once it is
// handed over, in the corner its old size covers.
TEST_F(ShockwaveFlashTest, NoWhiteShowsBeforeTheMoviesFirstFrame)
{
    SwfWriter w(QSize(320, 180), 25);
    w.Background(QColor(0, 90, 0)).ShowFrame();
    const QString path = Save(w, QStringLiteral("white.swf"));
    for (bool warm : {true, false}) {
        SCOPED_TRACE(warm ? "warm page" : "own page");
        if (warm) {
            vln::flash::TShockwaveFlash::KeepWarmPage(true);
            // The kept page's view is the only window of its own now.
            vln::web::WebView* kept = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* view = qobject_cast<vln::web::WebView*>(top))
                    kept = view;
            ASSERT_NE(kept, nullptr);
            // Taken the moment it is warm, when its last picture is the freshest.
            int keptWhite = 0;
            ASSERT_TRUE(testsupport::WaitUntil(
                [&] {
                    const bool ready = vln::flash::TShockwaveFlash::WarmPageReady();
                    // Before its page has loaded the view has no picture of its own to give.
                    if (kept->IsLoaded())
                        keptWhite = std::max(keptWhite, WhitePoints(kept->Grab()));
                    return ready;
                },
                kStartMs));
            EXPECT_EQ(keptWhite, 0) << "the kept page showed white while it warmed up";
        }
        QWidget screen;
        screen.resize(640, 360);
        auto* flash = new vln::flash::TShockwaveFlash(&screen);
        flash->setGeometry(0, 0, 640, 360);
        screen.show();
        ASSERT_TRUE(flash->SetMovie(path));
        int mostWhite = 0;
        bool stageShown = false;
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                const QImage picture = screen.grab().toImage();
                mostWhite = std::max(mostWhite, WhitePoints(picture));
                stageShown = NearSwfColour(picture.pixel(320, 180), QColor(0, 90, 0));
                return stageShown;
            },
            kStartMs));
        EXPECT_EQ(mostWhite, 0) << "white showed before the movie";
        vln::flash::TShockwaveFlash::KeepWarmPage(false);
    }
}

}  // namespace
