#include "core/model/items/FeedMedia.h"

#include "platform/files/Paths.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Where a feed's story media may be played from: the media folder by name or full path, the
// helper's cache folders by full path, a web page from the media folder only, and never code.
TEST(FeedMedia, TheStorysMediaPlaysFromTheMediaFolderOrTheHelpersCacheOnly)
{
    const QString media = testsupport::MakeTempFolder(QStringLiteral("media")) + u'/';
    const QString cache = testsupport::MakeTempFolder(QStringLiteral("RSSdata")) + u'/';
    struct Case {
        QString story;
        QString played;  // empty: refused
    } cases[] = {
        {"news.jpg", media + "news.jpg"},
        {"sub\\clip.avi", media + "sub/clip.avi"},
        {media + "full.png", media + "full.png"},
        {cache + "story.png", cache + "story.png"},
        {cache + "page.html", ""},            // a web page of the cache
        {"page.html", media + "page.html"},   // one of the media folder
        {cache + "code.vln", ""},
        {"code.VLN", ""},
        {"../outside.png", ""},
        {cache + "../outside.png", ""},
        {cache, ""},                          // the folder itself
        {"/etc/passwd", ""},
        {"  ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story.toStdString());
        EXPECT_EQ(FeedMediaPath(c.story, media, {QStringLiteral("/nowhere/"), cache}), c.played);
    }
    EXPECT_EQ(FeedMediaItemName(cache + "story.png"), "RSS Media\\story.png");
    EXPECT_EQ(FeedMediaItemName("sub\\clip.avi"), "RSS Media\\clip.avi");
    const QStringList folders = FeedHelperCacheFolders(QStringLiteral("helpers\\"));
    EXPECT_EQ(folders.value(0), platform::ExeFolder() + "RSSdata/");
    EXPECT_TRUE(folders.value(1).endsWith("helpers/RSSdata/")) << folders.value(1).toStdString();
}

}  // namespace
