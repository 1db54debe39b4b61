// Large settings files as a bad copy or an attacker leaves them, against the real player and the
// real feed helper: a variables file and a feed list of many entries are read in time, a stop
// that comes meanwhile is served, and a file far beyond any real one is refused with a line.
#include "e2e/PlaynorRig.h"
#include "e2e/TickerStrip.h"

#include "platform/process/Process.h"
#include "platform/settings/IniFile.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/servers/HttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <iostream>

namespace {

using playnor_rig::tPlaynorRig;

// A variables file of one section: keys "$$VarN" with values, as many as fit in size bytes.
QByteArray VariablesFile(qint64 size)
{
    QByteArray bytes;
    bytes.reserve(size + 64);
    bytes += "[static]\r\n";
    for (int i = 0; bytes.size() < size; ++i)
        bytes += "$$Var" + QByteArray::number(i) + "=a value of the variable number " + QByteArray::number(i) + "\r\n";
    return bytes;
}

// A feed list of count feeds, all of them on url, as written by hand or by a broken tool.
QByteArray FeedList(int count, const QString& url)
{
    QByteArray bytes;
    for (int n = 0; n < count; ++n)
        bytes += "[item_" + QByteArray::number(n) + "]\r\nID=" + QByteArray::number(n + 1) + "\r\nName=Feed" +
                 QByteArray::number(n) + "\r\nURL=" + url.toUtf8() + "\r\nFrequency=600\r\nClear=-1\r\nInclude=\r\n"
                 "Exclude=\r\nCacheMedia=0\r\nDownloadMedia=0\r\n\r\n";
    return bytes;
}

class PlaynorBigInputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        const int project = rig.StartScriptProject(error);
        ASSERT_GT(project, 0) << error.toStdString();
        ASSERT_GT(rig.MakePage(project, QStringLiteral("FIRST"), 0x202020, 30), 0);
        ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("FIRST")));
    }

    tPlaynorRig rig;
};

}  // namespace

// A stop signal while the player reads a large variables file (a little under the largest it
// reads) or a feed list of ten thousand feeds: each is read in time in proportion to its size, so
// the player ends within a bound, with exit code 0 and its log's closing line. A player that looked
// every key up in a list of those before it took minutes of a processor, and one whose stop waited
// for its feed thread without end never ended.
TEST_F(PlaynorBigInputs, AStopWhileALargeVariablesFileOrFeedListIsReadEndsThePlayerInTime)
{
    const struct {
        const char* what;
        QString file;
        QByteArray bytes;
        int afterMs;  // after the player took the stop signal for its own
    } cases[] = {
        {"variables file of 15 MB", QStringLiteral("variables.ini"), VariablesFile(15 * 1024 * 1024), 300},
        {"feed list of 10,000 feeds", QStringLiteral("RSSMediaList.ini"), FeedList(10000, QStringLiteral("http://127.0.0.1:1/none.xml")),
         1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.bytes.size(), platform::IniFile::kMaxBytes);
        ASSERT_TRUE(playnor_rig::WriteWholeFile(rig.home + u'/' + c.file, c.bytes));
        const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
        ASSERT_NE(pid, 0);
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return playnor_rig::CatchesStopSignal(pid); }, 20000));
        tPlaynorRig::WaitFor([] { return false; }, c.afterMs);
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
        EXPECT_EQ(tPlaynorRig::WaitExit(pid, 40000), 0) << rig.LogDump().toStdString();
        std::cout << "[ figures  ] " << c.what << ": ended " << stopping.elapsed() << " ms after the stop" << std::endl;
        if (!rig.Log().isEmpty()) {
            EXPECT_TRUE(rig.Texts(306).contains(QStringLiteral("LogFile Destroy Method Called. Shutting down log file")))
                << rig.LogDump().toStdString();
        }
        QFile::remove(rig.home + u'/' + c.file);
        QDir(rig.home + QStringLiteral("/logs")).removeRecursively();
    }
}

// A variables file past the size of any real one is not read: the log says which file and why, in
// one line, and the player plays on its other settings.
TEST_F(PlaynorBigInputs, AVariablesFileFarTooLargeIsRefusedWithALineAndThePlayerPlays)
{
    const QByteArray bytes = VariablesFile(platform::IniFile::kMaxBytes + 1024);
    const QString file = rig.home + QStringLiteral("/variables.ini");
    ASSERT_TRUE(playnor_rig::WriteWholeFile(file, bytes));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("FIRST")); }, 30000))
        << rig.LogDump().toStdString();
    const QString line = QStringLiteral("The settings file \"%1\" could not be read (it holds %2 bytes, more than any settings "
                                        "file); its built-in defaults are used")
                             .arg(QFileInfo(file).absoluteFilePath())
                             .arg(bytes.size());
    EXPECT_EQ(rig.Texts(0).count(line), 1) << rig.LogDump().toStdString();
}

// The feed helper on a list of ten thousand feeds reads it at once and fetches its first feed, and
// a stop ends it in time, whatever its downloads are doing.
TEST_F(PlaynorBigInputs, TheFeedHelperOnAListOfTenThousandFeedsFetchesItsFeedsAndStopsInTime)
{
    testsupport::HttpServer web;
    web.Serve("/news.xml", "<rss><channel><item><title>Harbour</title></item></channel></rss>", "text/xml");
    ASSERT_TRUE(playnor_rig::WriteWholeFile(rig.home + QStringLiteral("/RSSMediaList.ini"), FeedList(10000, web.Url("/news.xml"))));
    const qint64 helper = playnor_rig::StartFeedHelper(rig.home);
    ASSERT_NE(helper, 0);
    const QString firstCache = rig.home + QStringLiteral("/RSSdata/1 - Feed0.xml");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return QFile::exists(firstCache); }, 30000))
        << "no feed fetched after " << clock.elapsed() << " ms";
    std::cout << "[ figures  ] the first of 10,000 feeds was fetched after " << clock.elapsed() << " ms" << std::endl;
    clock.restart();
    ASSERT_EQ(::kill(pid_t(helper), SIGTERM), 0);
    const int code = tPlaynorRig::WaitExit(helper, 30000);
    EXPECT_NE(code, -1) << "the helper did not end within its bound";
    if (platform::IsProcessRunning(helper))
        platform::StopProcess(helper, 2000);
    std::cout << "[ figures  ] the helper ended " << clock.elapsed() << " ms after the stop" << std::endl;
}
