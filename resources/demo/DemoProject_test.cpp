// The demo made on a real server: what the player needs is there (project, pages, items whose
// media exist, the start-up script and vorlane.ini), and a second run replaces the project.
#include "resources/demo/DemoProject.h"

#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/QueryColumn.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "core/plugins/PluginParams.h"
#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "platform/imaging/GifDecoder.h"
#include "platform/imaging/Jpeg.h"
#include "platform/media/DirectVideoThumbnail.h"
#include "platform/swf/SwfFile.h"
#include "player/AppSettings.h"
#include "player/page/parts/PlayerHost.h"
#include "player/page/form/VorlaneForm.h"
#include "plugins/slidane/Slides.h"
#include "resources/demo/DemoMedia.h"
#include "scripts/VorlaneScriptEngine.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/servers/VlndbServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QXmlStreamReader>

namespace {

// Each test gets a server of its own and settings that point at it. The tests on this fixture call
// MakeDemoProject first, then read the result back by other ways in: a new session for the rows,
// the ini files, the script engine or the player's page form. What they compare is therefore what
// the player would read, not what the maker remembers. The DemoMedia tests need no server, so they
// stand outside the fixture and write their media to a temporary folder.
class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test's body, so no test goes on without a
        // server. The port below can only be read once the server runs.
        ASSERT_TRUE(server.Start());
        // The player finds the project's folders beside its program.
        settings.programFolder = platform::ExeFolder();
        settings.port = server.Port();
        // Must not be empty, because the feed list and the helper are only written when there is
        // an address. The tests compare it as text and read the feed's number from that list.
        settings.feedUrl = QStringLiteral("http://127.0.0.1:1/headlines.xml");
        settings.feedHelper = testsupport::BinFolder() + QStringLiteral("/Feedorn");
    }
    // The sessions in these tests name no port and so depend on the default one, which is shared
    // by the whole process. It goes back to 3307, the value DemoSettings starts with, whatever the
    // test did.
    void TearDown() override { tSQLSession::SetDefaultPort(3307); }

    // Runs a statement and returns its values as text. A failed statement marks the test as failed
    // but still returns, since a gtest ASSERT cannot be used in a function that returns a value.
    QStringList Column(tVorlaneSession& session, const QString& statement)
    {
        bool ok = false;
        const QStringList values = QueryColumn(session.GetSQLSession(), statement, &ok);
        EXPECT_TRUE(ok) << statement.toStdString();
        return values;
    }

    testsupport::VlndbServer server;
    demo::DemoSettings settings;
};

// Follows the data from the returned struct to the project row, its pages and their items, then to
// the files those name, and last to the settings and the feed list in the program folder.
TEST_F(DemoTest, MakesTheProjectItsPagesAndThePlayerSettings)
{
    demo::DemoProject made;
    QString error;
    ASSERT_TRUE(demo::MakeDemoProject(settings, made, error)) << error.toStdString();
    // The order counts too, as the lists are compared item by item. These eleven keys are also the
    // eleven pages counted further down, so a new page changes both places.
    EXPECT_EQ(made.pageKeys, QStringList({"morning", "afternoon", "evening", "weekend", "gallery", "video", "web",
                                          "flash", "moving", "ticker", "slides"}));

    tVorlaneSession session(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString());
    ASSERT_NE(session.GetSQLSession(), nullptr);
    // The session is declared before everything taken over from it, so it is destroyed last. The
    // reference below points into this object and is valid only as long as it lives.
    const auto owned = session.TakeOver(new tVorlaneProject(&session));
    const tVorlaneProject& project = *owned;
    ASSERT_TRUE(owned->Load(made.projectId));
    EXPECT_EQ(project.name, "Vorlane Demo");
    EXPECT_EQ(project.startmode, 2);
    EXPECT_EQ(project.startstr, "demo.vls");
    const QString media = ProjectFolderPath(project.media);
    EXPECT_EQ(media, made.mediaFolder);
    EXPECT_TRUE(QFile::exists(platform::ResolveUnder(ProjectFolderPath(project.scripts), project.startstr)));

    const auto pages = session.TakeOver(session.GetProductList(made.projectId));
    ASSERT_EQ(pages->Count(), 11);
    int gifs = 0, shapes = 0, texts = 0, pictures = 0;
    for (int i = 0; i < pages->Count(); ++i) {
        const tVorlaneProduct* page = pages->GetItem(i);
        SCOPED_TRACE(page->pageId.toStdString());
        // The clip's page must have no time of its own. Every other page needs one from 5 to 20,
        // both included.
        if (page->pageId == "video") {
            EXPECT_EQ(page->time, 0) << "the page ends with its clip";
        } else {
            EXPECT_GE(page->time, 5);
            EXPECT_LE(page->time, 20);
        }
        EXPECT_GT(page->transin, 0);
        EXPECT_FALSE(platform::LoadPicture(platform::ResolveUnder(media, page->background)).isNull());
        // Texts, feed texts, shapes and plug-ins leave the loop early because they have no media
        // file to look for. What remains must name a file that exists in the media folder.
        for (int j = 0; j < page->ItemCount(); ++j) {
            const tDisplayItem* item = page->GetItem(j);
            if (item->GetItemType() == itText) {
                ++texts;
                EXPECT_FALSE(item->GetText().isEmpty());
                continue;
            }
            if (item->GetItemType() == itTextSource)
                continue;  // a feed's text
            const int kind = item->GetMediaKind();
            if (kind == 8) {
                ++shapes;
                continue;
            }
            ASSERT_TRUE(kind == 1 || kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 9)
                << item->filename.toStdString();
            if (kind == 6)
                continue;  // a plug-in of the program folder, not a media file
            const QString path = platform::ResolveUnder(media, item->GetMediaFileName());
            ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
            if (kind == 9) {
                ++gifs;
                EXPECT_EQ(item->loopCount, 0) << "an animation plays for as long as its page";
            } else {
                // Kinds 1, 3, 4 and 7 all end up here, so the video, the movie and the web page
                // count along with kind 1.
                ++pictures;
            }
        }
    }
    // These are lower bounds, so a page can gain an item without a change here, unlike the exact
    // number of pages above.
    EXPECT_GE(texts, 10);
    EXPECT_GE(shapes, 8);
    EXPECT_GE(gifs, 6);
    EXPECT_GE(pictures, 4);

    // The name is appended as it is, so the program folder has to end with a separator.
    platform::IniFile ini(settings.programFolder + QStringLiteral("vorlane.ini"));
    EXPECT_EQ(ini.ReadInteger("Settings", "project", 0), made.projectId);
    EXPECT_EQ(ini.ReadString("Settings", "mysqlserver", ""), QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    EXPECT_EQ(ini.ReadString("Settings", "mysqluser", ""), "root");

    // The feed helper is a program of the project's helpers folder (the player starts those), and
    // its feed list names the demo feed at the address given.
    const QFileInfo helper(ProjectFolderPath(project.helpers) + QStringLiteral("Feedorn"));
    // isFile follows links, so a link to the built helper would pass it. The separate link test
    // makes sure that the helpers folder holds a real file.
    EXPECT_TRUE(helper.isFile() && !helper.isSymLink() && helper.isExecutable()) << helper.filePath().toStdString();
    platform::IniFile feeds(settings.programFolder + QStringLiteral("RSSMediaList.ini"));
    EXPECT_EQ(feeds.ReadString("item_0", "URL", ""), settings.feedUrl);
    // 0 is the value for a missing entry, so this also shows that the entry is there.
    EXPECT_GT(feeds.ReadInteger("item_0", "ID", 0), 0);
    // The size of a file that does not exist is 0, so this one check covers both a missing and an
    // empty feed.
    EXPECT_TRUE(QFileInfo(made.feedFile).size() > 0);
}

// One page for each of the other kinds of item, each as the player reads it.
TEST_F(DemoTest, EachOtherKindOfItemHasAPageOfItsOwn)
{
    demo::DemoProject made;
    QString error;
    ASSERT_TRUE(demo::MakeDemoProject(settings, made, error)) << error.toStdString();
    tVorlaneSession session(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString());
    ASSERT_NE(session.GetSQLSession(), nullptr);
    const int feedId = platform::IniFile(settings.programFolder + QStringLiteral("RSSMediaList.ini"))
                           .ReadInteger("item_0", "ID", 0);

    // Returns copies, because the page goes away when the lambda ends while the callers keep using
    // its items. An unknown key fails the test and gives an empty list.
    auto items = [&](const char* key) {
        std::vector<std::unique_ptr<tDisplayItem>> found;
        const auto page = session.TakeOver(session.LoadProductByKey(QLatin1String(key), made.projectId));
        EXPECT_NE(page, nullptr) << key;
        for (int i = 0; page && i < page->ItemCount(); ++i)
            found.push_back(page->GetItem(i)->Clone());
        return found;
    };
    // The names of a page's media of one kind, in the page's order. Comparing the result with a
    // list of one name also proves that there is no second item of that kind.
    auto media = [&](const char* key, int kind) {
        QStringList files;
        for (const auto& item : items(key))
            if (item->GetItemType() == itMedia && item->GetMediaKind() == kind)
                files << item->GetMediaFileName();
        return files;
    };
    EXPECT_EQ(media("video", 3), QStringList{demo::kDemoVideo});
    EXPECT_EQ(media("web", 7), QStringList{demo::kDemoWebPage});
    EXPECT_EQ(media("flash", 4), QStringList{demo::kDemoMovie});

    int moving = 0;
    // Each comparison adds 1 or 0, so the sum is the number of texts that crawl.
    for (const auto& item : items("moving"))
        moving += item->GetItemType() == itText && item->GetTextMovement().crawlOn;
    EXPECT_EQ(moving, 2);

    int tickers = 0, stories = 0;
    for (const auto& item : items("ticker")) {
        if (item->GetItemType() == itTextSource && item->GetTextMovement().crawlOn &&
            item->GetExternalSource().feedId == feedId)
            ++tickers;
        // The comma is part of the match: for feed 3 the text must start with "$$_rss[3,", which a
        // text for feed 31 does not.
        if (item->GetItemType() == itText && item->GetText().startsWith(QStringLiteral("$$_rss[%1,").arg(feedId)))
            ++stories;
    }
    EXPECT_EQ(tickers, 1) << "a ticker of the feed of the feed list";
    EXPECT_EQ(stories, 1) << "a still text that names a story of that feed";

    // Kept in a variable because the iterator found next points into it.
    const auto show = items("slides");
    const auto plugin = std::find_if(show.begin(), show.end(), [](const auto& item) { return item->IsPlugin(); });
    ASSERT_NE(plugin, show.end());
    EXPECT_EQ((*plugin)->GetMediaFileName(), "Slidane.vln");
    const QByteArray params = DecodePluginParams((*plugin)->GetPluginParams());
    // Zeroed first, so a field the reader leaves alone stays 0 and cannot match the 1 and 2
    // expected below by chance.
    slidane::TSlidaneParams block{};
    slidane::TSlideList slides;
    slidane::ReadParameterData(reinterpret_cast<const std::uint8_t*>(params.constData()), params.size(), block, slides);
    // Stops the test here on a wrong count, since the loop below would pass on an empty list
    // without checking anything.
    ASSERT_EQ(slides.Count(), demo::kDemoSlideCount);
    for (const slidane::TSlide& slide : slides) {
        EXPECT_FALSE(platform::LoadPicture(made.mediaFolder + slide.FileName).isNull()) << slide.FileName.toStdString();
        EXPECT_EQ(slide.Schedule, 1);
        EXPECT_GT(slide.DisplayTime, 0);
    }
    EXPECT_EQ(block.LoopCount, 1);
    EXPECT_EQ(block.LoopEndAction, 2) << "the show ends its page";
}

// The project has to keep its id, as vorlane.ini refers to it by that number, and the rows of the
// earlier run have to be gone.
TEST_F(DemoTest, ASecondRunReplacesTheProjectInsteadOfAddingOne)
{
    demo::DemoProject first, second;
    QString error;
    ASSERT_TRUE(demo::MakeDemoProject(settings, first, error)) << error.toStdString();
    ASSERT_TRUE(demo::MakeDemoProject(settings, second, error)) << error.toStdString();
    EXPECT_EQ(second.projectId, first.projectId);

    tVorlaneSession session(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString());
    ASSERT_NE(session.GetSQLSession(), nullptr);
    EXPECT_EQ(Column(session, "select count(*) from projects where name=\"Vorlane Demo\""), QStringList{"1"});
    // Counts the whole table with no filter on the project, so pages left from the first run would
    // give 22 instead of 11.
    EXPECT_EQ(Column(session, "select count(*) from products"), QStringList{"11"});
    // Taken after the second run and compared after the third, so no fixed number of items is
    // needed. Leftover items would make the later count larger.
    const QString items = Column(session, "select count(*) from dispitem").value(0);
    ASSERT_TRUE(demo::MakeDemoProject(settings, second, error)) << error.toStdString();
    EXPECT_EQ(Column(session, "select count(*) from dispitem").value(0), items) << "old items are removed";
}

// Every page built by the player's page form: no item fails to show, and the page is not blank.
// (Without a feed helper the ticker page shows no stories; the whole demo shows them.)
TEST_F(DemoTest, EveryPageShowsOnThePlayersPageFormWithoutErrors)
{
    // The slide show's plug-in, where the player finds plug-ins.
    QDir().mkpath(settings.programFolder + QStringLiteral("vln"));
    // The result is not used: linking fails when the name is already taken, and then the existing
    // entry serves.
    QFile::link(testsupport::BinFolder() + QStringLiteral("/vln/Slidane.vln"),
                settings.programFolder + QStringLiteral("vln/Slidane.vln"));
    demo::DemoProject made;
    QString error;
    ASSERT_TRUE(demo::MakeDemoProject(settings, made, error)) << error.toStdString();
    tVorlaneSession session(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString());
    ASSERT_NE(session.GetSQLSession(), nullptr);
    QStringList errors;
    tPageFormHost host;
    // Only code 885 counts as an item that failed to show. The list is not emptied between pages,
    // so after one failure the later pages report it as well, and the first trace names the page
    // at fault. It must outlive the host, which holds a reference to it.
    host.Log = [&](int code, const QString& text) {
        if (code == 885)
            errors << text;
    };
    host.LogVerbose = host.LogDebug = [](int, const QString&) {};
    host.PostToControl = [](quint32) {};
    host.QueueBarcode = [](const QString&) {};
    host.Clock = [] { return qint64(100000); };
    tSettingsValues values;
    const auto project = session.TakeOver(new tVorlaneProject(&session));
    ASSERT_TRUE(project->Load(made.projectId));
    for (const QString& key : made.pageKeys) {
        SCOPED_TRACE(key.toStdString());
        // A plain pointer until it is taken over and handed to the form below, so the null check
        // comes first.
        tVorlaneProduct* page = session.LoadProductByKey(key, made.projectId);
        ASSERT_NE(page, nullptr);
        TVorlaneFrm form(host, values);
        form.resize(960, 540);
        form.SetMediaFolder(ProjectFolderPath(project->media));
        form.SetProduct(session.TakeOver(page));
        form.ShowPage();
        EXPECT_FALSE(form.LoadErrorSeenAtShow());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        const QImage shot = form.grab().toImage();
        // With the variable set to an existing folder, each page is also saved there under its
        // key, such as morning.png. Saving does not create the folder.
        if (!qEnvironmentVariableIsEmpty("VORLANE_DEMO_SHOTS"))
            shot.save(qEnvironmentVariable("VORLANE_DEMO_SHOTS") + u'/' + key + QStringLiteral(".png"));
        // Compares the middle of the 960 by 540 form with a point near its corner, so every page's
        // design must differ in colour at these two places.
        EXPECT_NE(shot.pixel(480, 270), shot.pixel(10, 10)) << "the page is not one plain colour";
        // Media are stopped and then freed while the form still exists, before the next round
        // builds a new one.
        form.StopMedia(true, true);
        form.FreeMedia();
    }
}

// The rules of the start-up script at a few moments of a week (2024-01-01 was a Monday).
TEST_F(DemoTest, TheStartupScriptPicksPagesByDayAndTime)
{
    demo::DemoProject made;
    QString error;
    ASSERT_TRUE(demo::MakeDemoProject(settings, made, error)) << error.toStdString();
    tVorlaneScript script;
    ASSERT_TRUE(script.LoadFromFile(made.scriptFile));

    // The page keys of all lines active at a moment, in the script's order, which the comparison
    // below depends on.
    auto active = [&](const QDateTime& when) {
        QStringList keys;
        for (int i = 0; i < script.Count(); ++i)
            if (IsLineActive(*script.GetLine(i), true, when))
                keys << script.GetLine(i)->GetPageID();
        return keys;
    };
    const QStringList everyDay{"gallery", "video", "web", "flash", "moving", "ticker", "slides"};
    // The cases sit close to the changes: 11:59 is still morning and 12:00 is afternoon. Friday at
    // 3:15 gives evening, so that rule runs on past midnight, and the weekend page holds both in
    // the morning and late at night.
    const struct {
        QDateTime when;
        QString key;
    } cases[] = {
        {QDateTime(QDate(2024, 1, 1), QTime(9, 0)), "morning"},
        {QDateTime(QDate(2024, 1, 2), QTime(11, 59)), "morning"},
        {QDateTime(QDate(2024, 1, 3), QTime(12, 0)), "afternoon"},
        {QDateTime(QDate(2024, 1, 4), QTime(18, 30)), "evening"},
        {QDateTime(QDate(2024, 1, 5), QTime(3, 15)), "evening"},
        {QDateTime(QDate(2024, 1, 6), QTime(9, 0)), "weekend"},
        {QDateTime(QDate(2024, 1, 7), QTime(23, 45)), "weekend"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(active(c.when), QStringList{c.key} + everyDay) << c.when.toString(Qt::ISODate).toStdString();
}

// Where a frame's drawing lies: the bounding box of its opaque pixels.
QRect DrawnBounds(const QImage& frame)
{
    // Starts as a null rectangle, which a union ignores, and stays null if nothing is drawn. Every
    // pixel with some alpha counts, faint ones too. Pixels at (3,4) and (10,6) give a box at 3,4
    // of 8 by 3.
    QRect bounds;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (qAlpha(frame.pixel(x, y)) != 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(DemoMedia, PicturesLoadAndAnimationsMoveOnASeeThroughGround)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("media"));
    QString error;
    ASSERT_TRUE(demo::WriteDemoMedia(folder, error)) << error.toStdString();
    for (const QString& name : demo::DemoMediaFiles()) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder + u'/' + name;
        if (name.endsWith(".jpg") || name.endsWith(".png")) {
            EXPECT_FALSE(platform::LoadPicture(path).isNull());
            continue;
        }
        if (!name.endsWith(".gif"))
            continue;  // the other media have a test of their own
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        platform::GifPicture gif;
        ASSERT_TRUE(platform::DecodeGif(file.readAll(), gif));
        EXPECT_EQ(gif.loopCount, 0);
        // Comes before the frames are indexed, as the checks below read the first two.
        ASSERT_GE(gif.frames.size(), 8u);
        EXPECT_TRUE(gif.frames[0].hasTransparency);
        EXPECT_NE(gif.frames[0].image, gif.frames[1].image) << "the frames differ";
        EXPECT_EQ(qAlpha(gif.frames[0].image.pixel(0, 0)), 0) << "the corner lets the page show through";
        // Nothing is cut off at the canvas's edges in any frame: every drawing keeps a margin.
        const QRect inside = QRect(QPoint(0, 0), gif.screen).adjusted(2, 2, -2, -2);
        for (size_t n = 0; n < gif.frames.size(); ++n) {
            // A frame can be smaller than the canvas, so its box is moved to canvas coordinates: a
            // drawing at 1,1 in a frame placed at 10,20 lies at 11,21. On a canvas 100 wide, x may
            // run from 2 to 97. A frame that draws nothing fails too, because contains is false
            // for a null rectangle.
            const QRect drawn = DrawnBounds(gif.frames[n].image).translated(gif.frames[n].rect.topLeft());
            EXPECT_TRUE(inside.contains(drawn)) << "frame " << n << " draws " << drawn.x() << "," << drawn.y() << " "
                                                << drawn.width() << "x" << drawn.height();
        }
    }
}

// The video, the movie, the page, the slides and the feed, each read by something other than
// what made it.
TEST(DemoMedia, TheOtherMediaAreWhatTheirPagesShow)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("media")) + u'/';
    QString error;
    ASSERT_TRUE(demo::WriteDemoMedia(folder, error)) << error.toStdString();

    QImage middle;
    qint64 lengthMs = 0;
    ASSERT_TRUE(platform::GrabVideoFrame(folder + demo::kDemoVideo, middle, lengthMs));
    // Anything from 7800 to 8200 ms passes.
    EXPECT_NEAR(lengthMs, 8000, 200);
    EXPECT_EQ(middle.size(), QSize(1280, 720));
    EXPECT_NE(middle.pixel(640, 100), middle.pixel(640, 650)) << "a picture, not a plain colour";

    vln::flash::SwfMovie movie;
    ASSERT_TRUE(movie.LoadFile(folder + demo::kDemoMovie)) << movie.LastError().toStdString();
    EXPECT_TRUE(movie.Header().valid);
    EXPECT_FALSE(movie.Header().actionScript3);
    // A movie's stage is measured in twips, 20 to a pixel, so 640 by 360 pixels is 12800 by 7200.
    EXPECT_EQ(movie.Header().stage, QRect(0, 0, 640 * 20, 360 * 20));
    EXPECT_GT(movie.Header().frameCount, 1);

    QFile page(folder + demo::kDemoWebPage);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>"));
    // Searches the raw text, so an address in a comment or a visible sentence fails as well as one
    // that is loaded.
    EXPECT_FALSE(html.contains("http://") || html.contains("https://")) << "the page needs nothing from outside";

    for (int n = 1; n <= demo::kDemoSlideCount; ++n)
        EXPECT_EQ(platform::LoadPicture(folder + demo::DemoSlideFile(n)).size(), QSize(1280, 720)) << n;

    // Only titles inside an item are collected, since the channel may have a title of its own.
    // Reading an element's text leaves the reader at its end tag, so the loop simply goes on from
    // there.
    QXmlStreamReader feed(demo::DemoFeedDocument());
    QStringList titles;
    bool inItem = false;
    while (!feed.atEnd()) {
        feed.readNext();
        if (feed.isStartElement() && feed.name() == u"item")
            inItem = true;
        else if (feed.isStartElement() && feed.name() == u"title" && inItem)
            titles << feed.readElementText();
        else if (feed.isEndElement() && feed.name() == u"item")
            inItem = false;
    }
    // The loop also ends when the XML is broken, so only this check tells a complete document from
    // one cut short.
    EXPECT_FALSE(feed.hasError()) << feed.errorString().toStdString();
    EXPECT_EQ(titles, demo::DemoFeedTitles());
}

}  // namespace
