// The real Playnor on a virtual 1920x1080 screen: a page holding a slide show comes in with its
// first slide drawn, read back from the screen itself. Skipped where no Xvfb is installed.
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/StageWatch.h"

#include "core/plugins/PluginParams.h"
#include "plugins/slidane/Slides.h"
#include "testsupport/fixtures/SwfWriter.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/servers/HttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

class SlidaneScreen : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    // A full-screen page of one colour (stored with red in the low byte) holding a show of the
    // slides at showAt; pageSetup may change the page further.
    int MakeShowPage(int project, const QString& key, QRgb colour, int seconds, const QByteArray& params,
                     const QRect& showAt, const std::function<void(tVorlaneProduct&)>& pageSetup = {})
    {
        return rig.MakePage(project, key, StoredColour(colour), seconds, [&](tVorlaneProduct& page) {
            page.width = 1920;
            page.height = 1080;
            if (pageSetup)
                pageSetup(page);
            auto item = MediaItem(QStringLiteral("Slidane.vln"), showAt, 2);
            item->SetPluginParams(EncodePluginParams(params));
            item->name = QStringLiteral("slides");
            page.AddItem(std::move(item));
        });
    }
    // The player started on one page of that colour, for two minutes, holding the show at showAt
    // (default settings); false when the project could not be made or the player did not start.
    bool PlayShowAlone(slidane::TSlideList& list, QRgb back, const QRect& showAt)
    {
        slidane::TSlidaneParams block{};
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
        return project > 0 &&
               MakeShowPage(project, QStringLiteral("S"), back, 120, slidane::WriteParameterData(block, list), showAt) > 0 &&
               rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("S")) && rig.Start({QStringLiteral("-SILENTSTART")}) != 0;
    }
    static quint32 StoredColour(QRgb rgb)
    {
        return quint32(qRed(rgb)) | (quint32(qGreen(rgb)) << 8) | (quint32(qBlue(rgb)) << 16);
    }
    // The program's own slide-show plug-in in the rig's program folder.
    bool LinkSlidane()
    {
        QDir().mkpath(rig.home + "/vln");
        return QFile::link(testsupport::BinFolder() + "/vln/Slidane.vln", rig.home + "/vln/Slidane.vln");
    }
    // Three seconds of a square of its own colour crossing the top of a stage of one colour.
    static QByteArray StageMovie(QRgb stage, QRgb square)
    {
        testsupport::SwfWriter movie(QSize(400, 225), 20);
        movie.Background(QColor(stage)).RectangleShape(1, QSize(40, 40), QColor(square)).Place(1, 1, QPoint(0, 0));
        movie.ShowFrame();
        for (int frame = 1; frame < 60; ++frame)
            movie.Place(1, 0, QPoint(frame * 6, 0)).ShowFrame();
        return movie.Bytes();
    }
    // A slide shown at every time for its seconds, brought in by that transition.
    static slidane::TSlide Slide(const char* name, int seconds, int transition = 0, int transitionMs = 0)
    {
        slidane::TSlide slide;
        slide.FileName = QString::fromLatin1(name);
        slide.Schedule = 1;
        slide.DisplayTime = std::uint16_t(seconds);
        slide.TransitionNumber = std::uint8_t(transition);
        slide.TransitionTime = std::uint16_t(transitionMs);
        return slide;
    }
    bool WriteMedia(const char* name, const QByteArray& bytes)
    {
        QFile file(rig.home + "/media/" + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
};

// Through the page's transition and after it the show's area shows slide 1 (blended in with the
// page going), never an empty dark box until the show starts playing.
TEST_F(SlidaneScreen, ASlideShowPageComesInWithItsFirstSlideDrawn)
{
    ASSERT_TRUE(LinkSlidane());
    const QRgb slideColour = qRgb(230, 40, 40), back = qRgb(0, 0, 200);
    slidane::TSlideList list;
    for (const char* name : {"first.png", "second.png"}) {
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(slideColour);
        ASSERT_TRUE(picture.save(rig.home + "/media/" + name));
        list.Add(Slide(name, 5, 3, 300));
    }
    slidane::TSlidaneParams block{};
    const QByteArray params = slidane::WriteParameterData(block, list);
    const QRect showAt(400, 200, 800, 450);
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), StoredColour(back), 5,
                           [](tVorlaneProduct& page) {
                               page.width = 1920;
                               page.height = 1080;
                           }),
              0);
    ASSERT_GT(MakeShowPage(project, QStringLiteral("S"), back, 30, params, showAt,
                           [](tVorlaneProduct& page) {
                               page.transin = 1;  // a blend
                               page.transtime = 900;
                           }),
              0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A S")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    const QPoint probe = showAt.center();
    ASSERT_TRUE(playnor_rig::tPlaynorRig::WaitFor(
        [&] { return playnor_rig::StageNear(QRgb(display.Pixel(probe.x(), probe.y())), back, 10); }, 20000))
        << LogDump().toStdString();
    // From 300 ms into the change the blend is a third done: the slide's red shows by then.
    const playnor_rig::tStageWatch watch = playnor_rig::WatchStageFromPageChange(
        display, probe, back, 30000, 300, 2500, [](QRgb p) { return qRed(p) > 60; });
    ASSERT_TRUE(watch.started) << "the page never changed\n" << LogDump().toStdString();
    EXPECT_GT(watch.screens, 20);
    EXPECT_LT(watch.failedAtMs, 0) << "the show's area showed " << playnor_rig::StageColourText(watch.failedColour).toStdString()
                                   << " " << watch.failedAtMs << " ms into the page change";
}

// A show of a Flash movie and a web page: the plug-in builds each slide's control, the movie's
// stage and then the page's colour fill the show's area in turn, and the show's loop-end action
// ends the page once both have had their time.
TEST_F(SlidaneScreen, AFlashSlideAndAWebSlidePlayInTurn)
{
    // Without Ruffle beside the player the movie can never show: say so at once.
    ASSERT_TRUE(QFileInfo::exists(testsupport::BinFolder() + QStringLiteral("/ruffle/ruffle.js")))
        << "Ruffle is not beside the programs (./build.sh deps fetches it)";
    ASSERT_TRUE(LinkSlidane());
    const QRgb stage = qRgb(0, 160, 0), web = qRgb(255, 0, 255), back = qRgb(0, 0, 200);
    ASSERT_TRUE(WriteMedia("stage.swf", StageMovie(stage, qRgb(255, 0, 0))));
    ASSERT_TRUE(WriteMedia("page.html", "<html><body style='margin:0;background:#ff00ff'></body></html>"));
    slidane::TSlideList list;
    // Ruffle may take seconds to draw on a loaded machine: the movie has time to spare.
    const struct {
        const char* name;
        std::uint16_t seconds;
    } slides[] = {{"stage.swf", 15}, {"page.html", 8}};
    for (const auto& s : slides)
        list.Add(Slide(s.name, s.seconds));
    slidane::TSlidaneParams block{};
    block.LoopCount = 1;
    block.LoopEndAction = 2;
    const QByteArray params = slidane::WriteParameterData(block, list);
    const QRect showAt(400, 200, 800, 450);
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(MakeShowPage(project, QStringLiteral("S"), back, 120, params, showAt), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("NEXT"), StoredColour(back), 120), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("S NEXT")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    // Inside the show's area, below the band the movie's square crosses.
    const QPoint probe = showAt.center();
    const auto shows = [&](QRgb colour, int timeoutMs) {
        return playnor_rig::tPlaynorRig::WaitFor(
            [&] { return playnor_rig::StageNear(QRgb(display.Pixel(probe.x(), probe.y())), colour, 30); }, timeoutMs, 20);
    };
    const auto seen = [&] { return playnor_rig::StageColourText(QRgb(display.Pixel(probe.x(), probe.y()))).toStdString(); };
    ASSERT_TRUE(shows(stage, 20000)) << "the Flash slide never showed: " << seen() << "\n" << LogDump().toStdString();
    ASSERT_TRUE(shows(web, 20000)) << "the web slide never showed: " << seen() << "\n" << LogDump().toStdString();
    ASSERT_TRUE(playnor_rig::tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains("NEXT"); }, 30000))
        << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(906).contains("stage.swf") && rig.Texts(906).contains("page.html")) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << LogDump().toStdString();
}

// A Flash slide after a picture comes in drawn: through its slide transition and after it, the
// show's area shows the picture, the movie's stage, or both, never the black of a movie that has
// not drawn yet.
TEST_F(SlidaneScreen, AFlashSlideComesInDrawnThroughItsTransition)
{
    ASSERT_TRUE(QFileInfo::exists(testsupport::BinFolder() + QStringLiteral("/ruffle/ruffle.js")))
        << "Ruffle is not beside the programs (./build.sh deps fetches it)";
    ASSERT_TRUE(LinkSlidane());
    const QRgb picture = qRgb(230, 40, 40), stage = qRgb(0, 160, 0), back = qRgb(0, 0, 200);
    QImage red(320, 180, QImage::Format_RGB32);
    red.fill(picture);
    ASSERT_TRUE(red.save(rig.home + "/media/red.png"));
    ASSERT_TRUE(WriteMedia("stage.swf", StageMovie(stage, qRgb(255, 255, 0))));
    slidane::TSlideList list;
    for (const char* name : {"red.png", "stage.swf"})
        list.Add(Slide(name, 8, 3, 800));  // slide left
    const QRect showAt(400, 200, 800, 450);
    ASSERT_TRUE(PlayShowAlone(list, back, showAt));

    // Below the band the movie's square crosses.
    const QPoint probe = showAt.center();
    const auto seen = [&] { return playnor_rig::StageColourText(QRgb(display.Pixel(probe.x(), probe.y()))).toStdString(); };
    ASSERT_TRUE(playnor_rig::tPlaynorRig::WaitFor(
        [&] { return playnor_rig::StageNear(QRgb(display.Pixel(probe.x(), probe.y())), picture, 30); }, 30000, 20))
        << "the picture slide never showed: " << seen() << "\n" << LogDump().toStdString();
    // Black, or anything dark: no slide drawn there.
    const playnor_rig::tStageWatch watch = playnor_rig::WatchStageFromPageChange(
        display, probe, picture, 30000, 0, 4000, [](QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}) > 60; });
    ASSERT_TRUE(watch.started) << "the slide never changed\n" << LogDump().toStdString();
    EXPECT_GT(watch.screens, 40);
    EXPECT_LT(watch.failedAtMs, 0) << "the show's area showed " << playnor_rig::StageColourText(watch.failedColour).toStdString()
                                   << " " << watch.failedAtMs << " ms into the slide change";
    EXPECT_TRUE(playnor_rig::StageNear(QRgb(display.Pixel(probe.x(), probe.y())), stage, 30))
        << "the movie's stage does not show: " << seen();
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << LogDump().toStdString();
}

// A web slide's page shows what it names on the web as a browser does: its picture, of a web
// server on another port of this machine, fills the show's area.
TEST_F(SlidaneScreen, AWebSlideShowsAPictureOfTheWeb)
{
    ASSERT_TRUE(LinkSlidane());
    const QRgb remote = qRgb(0, 200, 200), back = qRgb(0, 0, 200);
    testsupport::HttpServer web;
    web.Serve("/picture.png", testsupport::PngOfColour(QColor(remote), QSize(64, 64)), "image/png");
    ASSERT_TRUE(WriteMedia("remote.html", "<html><body style='margin:0;background:#ff00ff'><img src='" +
                                              web.Url("/picture.png").toUtf8() +
                                              "' style='position:absolute;left:0;top:0;width:100%;height:100%'></body></html>"));
    slidane::TSlideList list;
    list.Add(Slide("remote.html", 60));
    const QRect showAt(400, 200, 800, 450);
    ASSERT_TRUE(PlayShowAlone(list, back, showAt));

    const QPoint probe = showAt.center();
    EXPECT_TRUE(playnor_rig::tPlaynorRig::WaitFor(
        [&] { return playnor_rig::StageNear(QRgb(display.Pixel(probe.x(), probe.y())), remote, 30); }, 30000, 20))
        << "the show's area showed " << playnor_rig::StageColourText(QRgb(display.Pixel(probe.x(), probe.y()))).toStdString()
        << "\n" << LogDump().toStdString();
    EXPECT_GE(web.Requests("/picture.png"), 1);
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << LogDump().toStdString();
}

}  // namespace
