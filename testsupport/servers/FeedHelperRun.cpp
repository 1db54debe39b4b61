/*
 * Writes an ini list of feeds, serves a generated RSS document for each from a local web server,
 * and runs the helper process on that list. WriteList has to come before the process starts, since
 * it sets home_, which the start and the later removal both use.
 */
#include "testsupport/servers/FeedHelperRun.h"

#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/win/Messages.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"

#include <QDir>
#include <QFile>

namespace testsupport {

namespace {

bool HelperWindowShown()
{
    return win::FindWindow(QStringLiteral("TfrmFeedorn"), QStringLiteral("Feedorn")) != 0;
}

QByteArray FeedDocument(const FeedHelperRun::Feed& f)
{
    const QByteArray name = f.name.toUtf8();
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>" + name + "</title>";
    for (int i = 0; i < f.stories; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The seconds wrap to stay below 60: story 0 has 10:20:30, story 29 has 10:20:59, story 30
        // has 10:20:30 again.
        doc += "<item><title>" + name + n + "</title><description>D" + n + "</description><link>http://l/" + n +
               "</link><pubDate>Tue, 03 Mar 2026 10:20:" + QByteArray::number(30 + i % 30) + " GMT</pubDate></item>";
    }
    return doc + "</channel></rss>";
}

}  // namespace

FeedHelperRun::~FeedHelperRun()
{
    Stop();
    // home_ is empty until WriteList has run; the names below would then be relative and hit the
    // current folder.
    if (!home_.isEmpty()) {
        QFile::remove(home_ + "RSSMediaList.ini");
        QDir(home_ + "RSSdata").removeRecursively();
    }
}

bool FeedHelperRun::Start(const std::vector<Feed>& feeds, const std::function<bool()>& ready)
{
    WriteList(feeds);
    pid_ = platform::StartProcess(BinFolder() + "/Feedorn", {}, home_);
    if (pid_ == 0)
        return false;
    // A helper that ended before it was ready never will be.
    const qint64 pid = pid_;
    // Lives only as long as this call, so a helper that ends later does not disturb other waits
    // through it.
    const tWaitGuard helperRuns(
        [pid] {
            return ProcessEnded(pid) ? QStringLiteral("Feedorn ended (exit code %1) before it was ready; its standard error is "
                                                      "in the test's output")
                                           .arg(platform::WaitForProcess(pid, 0, false))
                                     : QString();
        },
        tWaitGuard::Tell::Output);
    return WaitUnderLoad(ready, 10000);
}

void FeedHelperRun::WriteList(const std::vector<Feed>& feeds, const QString& programFolder)
{
    home_ = programFolder.isEmpty() ? platform::ExeFolder() : platform::IncludeTrailingSlash(programFolder);
    {
        platform::IniFile ini(home_ + "RSSMediaList.ini");
        int section = 0;
        for (const Feed& f : feeds) {
            // Sections count by place in the list, but paths use the id: two feeds with one id
            // share a path, and the later document replaces the earlier.
            const QString key = QStringLiteral("item_%1").arg(section++);
            const QByteArray path = "/feed" + QByteArray::number(f.id) + ".xml";
            ini.WriteInteger(key, "ID", f.id);
            ini.WriteString(key, "Name", f.name);
            ini.WriteString(key, "URL", server_.Url(path));
            ini.WriteInteger(key, "Frequency", 600);
            server_.Serve(path, FeedDocument(f), "application/rss+xml");
        }
    }
}

void FeedHelperRun::Stop()
{
    if (pid_ && platform::IsProcessRunning(pid_))
        platform::StopProcess(pid_, 3000);
    pid_ = 0;
    // Runs even when pid_ was 0, as the window is found by class and caption, whoever started its
    // process. After 10 s Stop returns all the same.
    WaitUntil([] { return !HelperWindowShown(); }, 10000);
}

}  // namespace testsupport
