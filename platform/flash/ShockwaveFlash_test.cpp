#include "platform/flash/ShockwaveFlash.h"

#include "testsupport/SwfWriter.h"
#include "testsupport/TestEnv.h"
#include "testsupport/WaitUntil.h"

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

TEST_F(ShockwaveFlashTest, AWarmPageIsHandedToTheNextControlAndReplaced)
{
    SwfWriter w(QSize(100, 100), 25);
    w.Background(QColor(0, 0, 200)).ShowFrame();
    const QString path = Save(w, QStringLiteral("warm.swf"));
    vln::flash::TShockwaveFlash::KeepWarmPage(true);
    ASSERT_TRUE(testsupport::WaitUntil([] { return vln::flash::TShockwaveFlash::WarmPageReady(); }, kStartMs));
    {
        vln::flash::TShockwaveFlash flash;
        flash.resize(100, 100);
        flash.show();
        // Taken: no warm page until a new one has started.
        EXPECT_FALSE(vln::flash::TShockwaveFlash::WarmPageReady());
        ASSERT_TRUE(flash.SetMovie(path));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return flash.IsReady(); }, 20000));
        ASSERT_TRUE(testsupport::WaitUntil([] { return vln::flash::TShockwaveFlash::WarmPageReady(); }, kStartMs));
    }
    vln::flash::TShockwaveFlash::KeepWarmPage(false);
    EXPECT_FALSE(vln::flash::TShockwaveFlash::WarmPageReady());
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

}  // namespace
