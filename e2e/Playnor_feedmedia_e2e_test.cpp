// The real player on a virtual X display shows the picture of a feed's story in a feed media item:
// the real feed helper reads the feed from a local web server and keeps the story's picture in its
// cache, and the player plays it from there, as it does in the page preview the editors start.
// Skipped where no Xvfb is installed.
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/StageWatch.h"
#include "e2e/TickerStrip.h"
#include "e2e/WaitingWindow.h"

#include "core/model/items/DisplayItem.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

namespace {

using playnor_rig::tPlaynorRig;
using playnor_rig::tWaitingWindow;

constexpr int kFeed = 6;
const QRect kItemAt(600, 300, 400, 300);

class PlaynorFeedMedia : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    void TearDown() override
    {
        tPlaynorXvfbFixture::TearDown();
        if (helper && platform::IsProcessRunning(helper))
            platform::StopProcess(helper, 3000);
    }

    // One feed of one story whose enclosure is a picture of one colour on the web server; the
    // helper runs on the player's program folder until its client sees the story's cached picture.
    QString StartFeedHelper(QRgb colour)
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        web.Serve("/story.png", png, "image/png");
        const QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
                               "<title>Pictures</title><item><title>Harbour</title><description></description>"
                               "<enclosure url=\"" + web.Url("/story.png").toUtf8() +
                               "\" type=\"image/png\" length=\"" + QByteArray::number(png.size()) +
                               "\"/></item></channel></rss>";
        web.Serve("/pictures.xml", doc, "application/rss+xml");
        platform::IniFile ini(rig.home + QStringLiteral("/RSSMediaList.ini"));
        ini.WriteInteger(QStringLiteral("item_0"), QStringLiteral("ID"), kFeed);
        ini.WriteString(QStringLiteral("item_0"), QStringLiteral("Name"), QStringLiteral("Pictures"));
        ini.WriteString(QStringLiteral("item_0"), QStringLiteral("URL"), web.Url("/pictures.xml"));
        ini.WriteInteger(QStringLiteral("item_0"), QStringLiteral("Frequency"), 600);
        helper = playnor_rig::StartFeedHelper(rig.home);
        EXPECT_NE(helper, 0);
        QString media;
        tPlaynorRig::WaitFor(
            [&] {
                tRSSInterface probe;
                if (!probe.LoadFeeds(true) || probe.GetStoryCount(kFeed) != 1)
                    return false;
                media = probe.GetStoryMedia(kFeed, 0);
                return !media.isEmpty() && QFileInfo(media).size() == png.size();
            },
            10000, 50);
        return media;
    }

    testsupport::HttpServer web;
    qint64 helper = 0;
};

TEST_F(PlaynorFeedMedia, AFeedMediaItemShowsTheStorysPictureFromTheHelpersCache)
{
    const QRgb green = qRgb(0, 200, 0), back = qRgb(0, 0, 96);
    const QString media = StartFeedHelper(green);
    ASSERT_FALSE(media.isEmpty()) << "the feed helper did not keep the story's picture";
    EXPECT_TRUE(media.startsWith(rig.home)) << "kept in the helper's cache: " << media.toStdString();

    const int project = rig.MakeProject(1, QStringLiteral("F"));
    ASSERT_GT(project, 0);
    const int pageRow = rig.MakePage(project, QStringLiteral("F"), qRed(back) | (qGreen(back) << 8) | (qBlue(back) << 16), -1,
                           [](tVorlaneProduct& page) {
                               page.width = 1920;
                               page.height = 1080;
                               // Stored under a name of its own: the story's picture takes its place.
                               auto item = MediaItem(QStringLiteral("latest.png"), kItemAt, 2);
                               item->SetRSSMedia(true);
                               item->SetExternalSource(tExternalSource{2, quint16(kFeed), 0, 3});
                               item->name = QStringLiteral("story picture");
                               page.AddItem(std::move(item));
                           });
    ASSERT_GT(pageRow, 0);
    // Played by the player, and previewed as the editors preview a page (the player with a feed
    // client of its own, answering the editor's waiting window).
    tWaitingWindow waiting;
    for (const QStringList& arguments : {QStringList{QStringLiteral("-SILENTSTART")},
                                         QStringList{QStringLiteral("PREVIEW"), QString::number(pageRow),
                                                     rig.home + QStringLiteral("/media"), waiting.Handle()}}) {
        SCOPED_TRACE(arguments.first().toStdString());
        ASSERT_NE(rig.Start(arguments), 0);

        QImage screen;
        const bool shown = tPlaynorRig::WaitFor(
            [&] {
                screen = display.Screen();
                return !screen.isNull() && playnor_rig::StageNear(screen.pixel(kItemAt.center()), green, 20) &&
                       playnor_rig::StageNear(screen.pixel(kItemAt.topLeft() - QPoint(20, 20)), back, 20);
            },
            20000, 50);
        if (!screen.isNull())
            screen.save(rig.home + QStringLiteral("/feed-media.png"));
        EXPECT_TRUE(shown) << "at the item: " << playnor_rig::StageColourText(screen.pixel(kItemAt.center())).toStdString()
                           << " (see " << rig.home.toStdString() << "/feed-media.png)\n"
                           << LogDump().toStdString();
        EXPECT_TRUE(rig.Texts(885).isEmpty()) << LogDump().toStdString();
        EXPECT_TRUE(rig.Texts(906).contains(QStringLiteral("RSS Media\\") + QFileInfo(media).fileName()))
            << LogDump().toStdString();
        rig.StopPlayers();
        QDir(rig.home + QStringLiteral("/logs")).removeRecursively();
    }
}

}  // namespace
