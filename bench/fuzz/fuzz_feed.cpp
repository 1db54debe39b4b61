// Feeds arbitrary bytes through the feed helper's parser path: a downloaded document (RSS 2.0,
// Atom or neither) becomes a cache document, the cache is saved and read back into a feed's
// stories, and every story goes out through the protocol's feed block. No network: the session
// is closed, so media names come from the URLs alone. Besides crashes and sanitizer reports it
// checks that the written cache always reads back, with every media name a plain file name.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "feedhelper/FeedUpdater.h"
#include "feedhelper/FeedornProtocol.h"
#include "feedhelper/RSSFuncs.h"
#include "feedhelper/uFeedornMedia.h"
#include "platform/inet/HttpClient.h"
#include "text/FastXMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static TRSSFeedList list(folder.path());
    static TRSSFeed* feed = [] {
        TRSSFeed* f = list.NewFeed();
        f->Name = QStringLiteral("Fuzz");
        QDir().mkpath(f->CacheFolder());
        return f;
    }();
    static platform::InetSession session;
    session.Close();

    const QString download = feed->CacheFileName() + QStringLiteral(".tmp");
    {
        QFile f(download);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TFeedMediaList media;
    std::unique_ptr<tXMLParser> out = ParseFeedDocument(download, session, media);
    QFile::remove(download);
    if (!out)
        return 0;
    for (const QString& name : media.names)
        if (!IsPlainFileName(name) || IsCodeExtension(name.mid(name.lastIndexOf(QLatin1Char('.')))))
            std::abort();
    if (!out->SaveToFile(feed->CacheFileName()))
        std::abort();
    tXMLParser again(true, false);
    if (!again.LoadFromFile(feed->CacheFileName()))
        std::abort();
    feed->Include = size > 0 && (data[0] & 1) ? QStringLiteral("a, e") : QString();
    feed->LoadCache();
    const int count = feed->StoryCount();
    feed->AdvanceStory(int(size));
    for (int n = 0; n < count; ++n)
        feed->GetStory(n);
    BuildFeedBlock(list, 2);
    return 0;
}
