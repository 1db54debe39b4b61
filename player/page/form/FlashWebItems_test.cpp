#include "player/page/form/FlashWebItems.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/web/WebView.h"
#include "player/page/form/VorlaneDisplay.h"
#include "player/page/form/RecordingPageHost_test.h"
#include "player/page/form/VorlaneForm.h"
#include "testsupport/fixtures/SwfWriter.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"
#include "testsupport/servers/HttpServer.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::SwfWriter;

// Starting Ruffle compiles its code; tests run in parallel under load.
constexpr int kFlashStartMs = 90000;

class FlashWebItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VORLANE_RUFFLE_DIR", (testsupport::BinFolder() + QStringLiteral("/ruffle")).toLocal8Bit());
        folder_ = testsupport::MakeTempFolder(QStringLiteral("flashweb"));
        settings_.HighQualityTransitions = false;
        settings_.FlashQuality = 3;
    }

    // A 400 x 300 page with one item of the file at (100,50) 200 x 150; host takes what the test
    // adds to the page's host.
    std::unique_ptr<TVorlaneFrm> Form(const QString& file, tCrop crop = {},
                                      const std::function<void(tPageFormHost&)>& host = {})
    {
        auto page = std::make_unique<tVorlaneProduct>(nullptr);
        page->pageId = "F1";
        page->title = "Flash";
        page->width = 400;
        page->height = 300;
        page->time = 60;
        page->background = "colour:0";
        auto item = std::make_unique<tDisplayItem>();
        item->SetItemType(itMedia);
        item->SetMediaFileName(file);
        item->SetCrop(crop);
        item->x = 100;
        item->y = 50;
        item->w = 200;
        item->h = 150;
        item->depth = 1;
        item->name = "movie";
        page->AddItem(std::move(item));
        tPageFormHost pageHost = host_.Host();
        if (host)
            host(pageHost);
        auto form = std::make_unique<TVorlaneFrm>(pageHost, settings_);
        form->resize(400, 300);
        form->SetMediaFolder(folder_);
        form->SetProduct(std::move(page));
        return form;
    }

    QString Write(const QString& name, const QByteArray& data)
    {
        QFile f(folder_ + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return name;
    }

    static vln::flash::TShockwaveFlash* Flash(TVorlaneFrm& form)
    {
        return FlashOfPanel(form.Product()->GetItem(0)->panel);
    }

    tRecordingPageHost host_;
    tSettingsValues settings_;
    QString folder_;
};

TEST_F(FlashWebItemsTest, AFlashItemSetsTheControlByTheMoviesVersion)
{
    struct Case {
        int version;
        QString networking;
        bool localSecurityOff;
    } cases[] = {{7, QString(), false}, {8, QString(), true}, {9, QStringLiteral("all"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SwfWriter movie(QSize(400, 300), 25, c.version);
        movie.Background(Qt::blue).ShowFrame();
        const QString name = Write(QStringLiteral("v%1.swf").arg(c.version), movie.Bytes());
        auto form = Form(name);
        form->ShowPage();
        ASSERT_FALSE(form->LoadError()) << host_.lines.join('\n').toStdString();
        vln::flash::TShockwaveFlash* flash = Flash(*form);
        ASSERT_NE(flash, nullptr);
        EXPECT_FALSE(flash->Menu);
        EXPECT_FALSE(flash->Loop);
        EXPECT_EQ(flash->ScaleMode, 2);
        EXPECT_EQ(flash->Quality, 3);
        EXPECT_EQ(flash->AllowScriptAccess, QStringLiteral("always"));
        EXPECT_EQ(flash->AllowNetworking, c.networking);
        EXPECT_EQ(flash->DisableLocalSecurity, c.localSecurityOff);
        EXPECT_EQ(flash->FlashVersion(), c.version << 16);
        EXPECT_EQ(flash->Movie(), folder_ + u'/' + name);
        EXPECT_EQ(flash->property("tag").toInt(), 0);
        // Listed with the page's files, and never counted: only its commands end the page.
        EXPECT_TRUE(form->PlayPauseFileList().contains(name));
        EXPECT_EQ(form->CountedMediaPlaying(), 0);
        form->FreeMedia();
    }
}

TEST_F(FlashWebItemsTest, ANarrowRootCountsAs320WideForTheCrop)
{
    // The root's content is 100 x 50: the crop is computed for 320 x 200.
    SwfWriter movie(QSize(400, 300), 25);
    movie.Background(Qt::white).RectangleShape(1, QSize(100, 50), Qt::red).Place(1, 1, QPoint(0, 0)).ShowFrame();
    const tCrop crop{32, 20, 0, 0, false};
    auto form = Form(Write(QStringLiteral("narrow.swf"), movie.Bytes()), crop);
    form->ShowPage();
    vln::flash::TShockwaveFlash* flash = Flash(*form);
    ASSERT_NE(flash, nullptr);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return flash->IsReady(); }, kFlashStartMs));
    EXPECT_EQ(flash->TGetPropertyNum(QStringLiteral("/"), 8), 100);
    const tCropRecord record{32, 20, 0, 0, 0};
    EXPECT_EQ(flash->geometry(), ComputeCropRect(record, QSize(320, 200), QSize(200, 150)));
    EXPECT_NE(flash->geometry(), ComputeCropRect(record, QSize(100, 50), QSize(200, 150)));
    form->FreeMedia();
}

TEST_F(FlashWebItemsTest, MovieCommandsReachThePageAndGetAnswersBack)
{
    SwfWriter movie(QSize(200, 150), 25);
    movie.Background(Qt::green);
    movie.Actions(SwfWriter::FSCommand(QStringLiteral("GET"), QStringLiteral("answer=GETPAGEID")));
    movie.Actions(SwfWriter::ExternalCall(QStringLiteral("called"), QStringLiteral("CALL"), {QStringLiteral("GETPAGEID")}));
    movie.ShowFrame();
    movie.Actions(SwfWriter::FSCommand(QStringLiteral("FINISH"), QString()));
    movie.ShowFrame();
    auto form = Form(Write(QStringLiteral("commands.swf"), movie.Bytes()));
    form->ShowPage();
    form->StartMedia();
    vln::flash::TShockwaveFlash* flash = Flash(*form);
    ASSERT_NE(flash, nullptr);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return form->PageEnding(); }, kFlashStartMs))
        << host_.lines.join('\n').toStdString();
    EXPECT_EQ(flash->GetVariable(QStringLiteral("answer")), QStringLiteral("F1"));
    EXPECT_EQ(flash->GetVariable(QStringLiteral("called")), QStringLiteral("F1"));
    form->FreeMedia();
}

// A movie that the Flash player cannot read (its header passes the player's own check) fails
// only once the page shows: the item is logged as one that could not be shown, with the Flash
// player's reason, the item's area stays empty (the page's colour shows through) and the page
// goes on.
TEST_F(FlashWebItemsTest, AMovieTheFlashPlayerCannotPlayIsLoggedAndLeavesItsAreaEmpty)
{
    SwfWriter movie(QSize(200, 150), 25, 0);
    movie.Background(Qt::green).ShowFrame();
    auto form = Form(Write(QStringLiteral("broken.swf"), movie.Bytes()));
    form->Product()->background = QStringLiteral("colour:255");  // red
    form->ShowPage();
    form->StartMedia();
    ASSERT_FALSE(form->LoadError()) << host_.lines.join('\n').toStdString();
    vln::flash::TShockwaveFlash* flash = Flash(*form);
    ASSERT_NE(flash, nullptr);
    const QString prefix = QStringLiteral("885 0-F1-Flash - Error showing control movie (Flash - ");
    auto failureLines = [&] {
        QStringList found;
        for (const QString& line : host_.lines)
            if (line.startsWith(prefix))
                found << line;
        return found;
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !failureLines().isEmpty(); }, kFlashStartMs))
        << host_.lines.join('\n').toStdString();
    EXPECT_GT(failureLines().first().size(), prefix.size() + 1) << "the reason is given";
    EXPECT_FALSE(flash->isVisible());
    EXPECT_FALSE(form->PageEnding());
    const QImage screen = form->grab().toImage();
    EXPECT_EQ(screen.pixelColor(200, 125), screen.pixelColor(20, 20)) << "the item's area shows the page";
    EXPECT_EQ(failureLines().size(), 1);
    form->FreeMedia();
}

// A page made ready behind the one showing: its movie runs its first frame although the page
// is not on screen, and the picture the page's transition starts from shows that frame where the
// item stands (the stage at its size: green with a red square in its top left quarter).
TEST_F(FlashWebItemsTest, AMovieOnAPageNotOnScreenYetDrawsItsFirstFrameIntoThePagesPicture)
{
    SwfWriter movie(QSize(200, 150), 25);
    // The square stays a second where it starts, then moves.
    movie.Background(QColor(0, 160, 0)).RectangleShape(1, QSize(100, 75), Qt::red).Place(1, 1, QPoint(0, 0));
    for (int frame = 0; frame < 25; ++frame)
        movie.ShowFrame();
    movie.Place(1, 0, QPoint(100, 75)).ShowFrame();
    auto form = Form(Write(QStringLiteral("first.swf"), movie.Bytes()));
    ASSERT_TRUE(PreparePage(*form->Product(), *form, settings_.fastresize, folder_, false));
    vln::flash::TShockwaveFlash* flash = Flash(*form);
    ASSERT_NE(flash, nullptr);
    ASSERT_TRUE(WaitForItemFirstFrames(*form, kFlashStartMs)) << host_.lines.join('\n').toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(flash->FirstFramePicture().isNull()) << "no picture of the first frame";
    QImage picture = form->grab().toImage();
    PaintItemFirstFrames(*form, picture);
    const struct {
        QPoint at;
        QColor colour;
        const char* what;
    } points[] = {
        {{150, 87}, Qt::red, "the square of the first frame"},
        {{250, 162}, QColor(0, 160, 0), "the stage where the square goes next"},
        {{20, 20}, Qt::black, "the page outside the item"},
    };
    for (const auto& p : points) {
        const QColor c = picture.pixelColor(p.at);
        EXPECT_TRUE(testsupport::CloseColour(c, p.colour, 29)) << p.what << ": " << c.name().toStdString();
    }
    form->FreeMedia();
}

// A cropped movie is placed again once its first frame tells its size, after it started at the
// size of the first placement: the page's picture shows the part of the first frame that the
// item's area shows at the final size, not a picture of the movie at the size it started at.
TEST_F(FlashWebItemsTest, ACroppedMovieOnAPageNotOnScreenYetDrawsItsPartOfTheFirstFrame)
{
    // Stripes across the stage: red 0-200, green 200-300, blue 300-400.
    SwfWriter movie(QSize(400, 300), 25);
    movie.Background(Qt::white)
        .RectangleShape(1, QSize(200, 300), Qt::red)
        .RectangleShape(2, QSize(100, 300), Qt::green)
        .RectangleShape(3, QSize(100, 300), Qt::blue)
        .Place(1, 1, QPoint(0, 0))
        .Place(2, 2, QPoint(200, 0))
        .Place(3, 3, QPoint(300, 0))
        .ShowFrame();
    // The left half cut off: the item's area shows green, then blue.
    auto form = Form(Write(QStringLiteral("stripes.swf"), movie.Bytes()), tCrop{200, 0, 0, 0, false});
    ASSERT_TRUE(PreparePage(*form->Product(), *form, settings_.fastresize, folder_, false));
    vln::flash::TShockwaveFlash* flash = Flash(*form);
    ASSERT_NE(flash, nullptr);
    ASSERT_TRUE(WaitForItemFirstFrames(*form, kFlashStartMs)) << host_.lines.join('\n').toStdString();
    EXPECT_EQ(flash->size(), QSize(400, 150)) << "placed for the root's size";
    QImage picture = form->grab().toImage();
    PaintItemFirstFrames(*form, picture);
    const struct {
        QPoint at;
        QColor colour;
    } points[] = {
        {{110, 125}, Qt::green}, {{180, 125}, Qt::green}, {{220, 125}, Qt::blue}, {{290, 125}, Qt::blue}, {{20, 20}, Qt::black},
    };
    for (const auto& p : points) {
        const QColor c = picture.pixelColor(p.at);
        EXPECT_TRUE(testsupport::CloseColour(c, p.colour, 29)) << p.at.x() << ": " << c.name().toStdString();
    }
    form->FreeMedia();
}

// A first frame all white looks like the stage a new Flash player clears to before it draws:
// it is still the movie's, and the page's picture shows it white, not as an empty black box.
TEST_F(FlashWebItemsTest, AWhiteFirstFrameComesIntoThePagesPictureWhite)
{
    SwfWriter movie(QSize(200, 150), 25);
    movie.Background(Qt::white).ShowFrame().ShowFrame();
    auto form = Form(Write(QStringLiteral("white.swf"), movie.Bytes()));
    form->Product()->background = QStringLiteral("colour:255");  // red
    ASSERT_TRUE(PreparePage(*form->Product(), *form, settings_.fastresize, folder_, false));
    ASSERT_NE(Flash(*form), nullptr);
    ASSERT_TRUE(WaitForItemFirstFrames(*form, kFlashStartMs)) << host_.lines.join('\n').toStdString();
    QImage picture = form->grab().toImage();
    PaintItemFirstFrames(*form, picture);
    EXPECT_TRUE(testsupport::CloseColour(picture.pixelColor(200, 125), Qt::white, 29))
        << picture.pixelColor(200, 125).name().toStdString();
    EXPECT_TRUE(testsupport::CloseColour(picture.pixelColor(20, 20), Qt::red, 29)) << "the page around it";
    form->FreeMedia();
}

// A page of the media folder, and one a person picked elsewhere (stored with its full name), are
// drawn; a relative name that would climb out of the media folder is refused.
TEST_F(FlashWebItemsTest, AWebPageFromTheMediaFolderOrByItsFullNameIsDrawnAndOneClimbingOutIsRefused)
{
    const QString page = Write(QStringLiteral("page.html"),
                               "<html><body style='margin:0;background:#ff00ff'></body></html>");
    const QString outside = testsupport::MakeTempFolder(QStringLiteral("outside")) + QStringLiteral("/page.html");
    QFile::copy(folder_ + u'/' + page, outside);
    for (const QString& name : {page, outside}) {
        SCOPED_TRACE(name.toStdString());
        auto form = Form(name);
        form->ShowPage();
        ASSERT_FALSE(form->LoadError()) << host_.lines.join('\n').toStdString();
        EXPECT_TRUE(form->PlayPauseFileList().contains(name));
        EXPECT_EQ(form->CountedMediaPlaying(), 0);
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return form->grab().toImage().pixelColor(200, 125) == QColor(255, 0, 255); }, 60000));
        EXPECT_EQ(form->grab().toImage().pixelColor(50, 25), QColor(Qt::black));
        form->FreeMedia();
    }
    const QString climbing = QStringLiteral("../") + QFileInfo(QFileInfo(outside).path()).fileName() + QStringLiteral("/page.html");
    host_.lines.clear();
    auto form = Form(climbing);
    form->ShowPage();
    EXPECT_TRUE(form->LoadError());
    EXPECT_TRUE(host_.lines.contains(QStringLiteral("885 0-F1-Flash - Error showing control movie (Web Page) - File: ") + climbing))
        << host_.lines.join('\n').toStdString();
    form->FreeMedia();

    // A page named by its address is opened from its server as it stands.
    testsupport::HttpServer server;
    server.Serve("/page.html", "<html><body style='margin:0;background:#00ffff'></body></html>", "text/html");
    const QString address = server.Url("/page.html");
    host_.lines.clear();
    auto served = Form(address);
    served->ShowPage();
    ASSERT_FALSE(served->LoadError()) << host_.lines.join('\n').toStdString();
    EXPECT_TRUE(served->PlayPauseFileList().contains(address));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return served->grab().toImage().pixelColor(200, 125) == QColor(0, 255, 255); }, 60000));
    EXPECT_GE(server.Requests("/page.html"), 1);
    served->FreeMedia();
}

// A movie whose file stops early is refused when its page is built: an error of its page, with
// the reason, as a picture that cannot be read is.
TEST_F(FlashWebItemsTest, AMovieCutShortIsAnErrorOfItsPage)
{
    SwfWriter movie(QSize(200, 150), 25);
    movie.Background(Qt::green);
    for (int frame = 0; frame < 10; ++frame)
        movie.RectangleShape(frame + 1, QSize(20, 20), Qt::red).Place(frame + 1, frame + 1, QPoint(frame * 10, 0)).ShowFrame();
    const QByteArray whole = movie.Bytes();
    auto form = Form(Write(QStringLiteral("cut.swf"), whole.left(whole.size() / 2)));
    form->ShowPage();
    EXPECT_TRUE(form->LoadError());
    EXPECT_EQ(host_.lines.filter(QStringLiteral("885 ")),
              QStringList{QStringLiteral("885 0-F1-Flash - Error showing control movie (Flash - Movie cut short: %1 of its %2 bytes) - File: %3")
                              .arg(whole.size() / 2)
                              .arg(whole.size())
                              .arg(folder_ + QStringLiteral("/cut.swf"))});
    form->FreeMedia();
}

// A web page whose script never ends is stopped by the browser's watch: the item is logged as one
// that could not be shown, its area stays empty and the page goes on.
TEST_F(FlashWebItemsTest, AWebPageWhoseScriptNeverEndsIsStoppedAndLogged)
{
    const QString page = Write(QStringLiteral("endless.html"),
                               "<html><body style='margin:0;background:#ff00ff'><script>while (true) {}</script></body></html>");
    auto form = Form(page);
    form->Product()->background = QStringLiteral("colour:255");  // red
    form->ShowPage();
    form->StartMedia();
    ASSERT_FALSE(form->LoadError()) << host_.lines.join('\n').toStdString();
    auto* browser = form->Product()->GetItem(0)->panel->findChild<vln::web::WebView*>();
    ASSERT_NE(browser, nullptr);
    // The player's limit is longer than a test should wait: the same watch with a short one.
    browser->WatchScripts(1500);
    const QString line =
        QStringLiteral("885 0-F1-Flash - Error showing control movie (Web Page - a script kept the page busy for over 1.5 s and was stopped) - File: ")
        + folder_ + u'/' + page;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return host_.lines.contains(line); }, 60000)) << host_.lines.join('\n').toStdString();
    EXPECT_TRUE(browser->ScriptsStopped());
    EXPECT_FALSE(browser->isVisible());
    EXPECT_FALSE(form->PageEnding());
    EXPECT_FALSE(form->LoadError());
    const QImage screen = form->grab().toImage();
    EXPECT_EQ(screen.pixelColor(200, 125), screen.pixelColor(20, 20)) << "the item's area shows the page";
    EXPECT_EQ(host_.lines.filter(QStringLiteral("885 ")).size(), 1);
    form->FreeMedia();
}

// A page that waits for its web page to draw before it comes in stops waiting as soon as its page
// change is to end at once (a stop, the engineer screen): a page whose drawing never comes would
// otherwise hold the change for the whole wait.
TEST_F(FlashWebItemsTest, APageWaitingForItsWebPageToDrawStopsWaitingWhenItsChangeIsCutShort)
{
    // The script never ends: the page never draws, until the browser's watch stops it (15 s).
    const QString page = Write(QStringLiteral("endless.html"), "<html><body><script>while (true) {}</script></body></html>");
    QElapsedTimer sinceShow;
    auto form = Form(page, {}, [&](tPageFormHost& h) {
        h.ChangeCutShort = [&] { return sinceShow.isValid() && sinceShow.elapsed() >= 300; };
    });
    // Far longer than the wait may take here.
    form->SetFlashHoldLimit(60000);
    sinceShow.start();
    form->ShowPage();
    const qint64 tookMs = sinceShow.elapsed();
    EXPECT_LT(tookMs, 8000) << host_.lines.join('\n').toStdString();
    EXPECT_LT(form->FirstFrameHoldMs(), 8000);
    EXPECT_FALSE(form->LoadError()) << host_.lines.join('\n').toStdString();
    form->FreeMedia();
}

}  // namespace
