// The real program from the program folder: single instance, "/config", and a client process
// that asks every request of the protocol.
#include "feedhelper/RSSFuncs.h"
#include "feedhelper/uFeedornMedia.h"
#include "feedhelper/ufFeedorn.h"
#include "platform/settings/IniFile.h"
#include "platform/gui/MessageBox.h"
#include "platform/process/NamedMutex.h"
#include "platform/process/Process.h"
#include "platform/inet/HttpClient.h"
#include "platform/win/Messages.h"
#include "testsupport/screen/DialogDriver.h"
#include "platform/files/FileVersionInfo.h"
#include "testsupport/servers/HttpServer.h"
#include "testsupport/servers/LoopbackListener.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/screen/VirtualDisplay.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"
#include "text/DatetimeCalc.h"
#include "text/HelperUse.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FeedornProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = testsupport::MakeTempFolder("feedorn");
    }
    void TearDown() override
    {
        for (qint64 pid : pids)
            if (platform::IsProcessRunning(pid))
                platform::StopProcess(pid, 2000);
    }

    qint64 Start(const QStringList& arguments)
    {
        platform::StartInfo info;
        info.program = testsupport::BinFolder() + "/Feedorn";
        info.arguments = arguments;
        info.workingFolder = home;
        info.extraEnvironment.insert("VORLANE_HOME", home);
        const qint64 pid = platform::StartProcess(info);
        if (pid)
            pids << pid;
        return pid;
    }

    win::HWND WaitForWindow(int timeoutMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (const win::HWND h = win::FindWindow("TfrmFeedorn", "Feedorn"))
                return h;
            QThread::msleep(20);
        }
        return 0;
    }

    QStringList Client(const QStringList& steps)
    {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VORLANE_HOME", home);
        client.setProcessEnvironment(env);
        client.start(testsupport::BinFolder() + "/../tests/vln_feedclient", steps);
        EXPECT_TRUE(client.waitForFinished(60000));
        return QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // A feed list of one feed whose cache is current, so the helper serves it without fetching.
    void WriteFeeds(int stories)
    {
        platform::IniFile ini(home + "/RSSMediaList.ini");
        ini.WriteInteger("item_0", "ID", 3);
        ini.WriteString("item_0", "Name", "News");
        ini.WriteString("item_0", "URL", "http://127.0.0.1:1/none.xml");
        ini.WriteInteger("item_0", "Frequency", 600);
        QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><feedornlastmod>"
            + QByteArray::number(DateTimeToDosDate(UtcNow())) + "</feedornlastmod>";
        for (int i = 0; i < stories; ++i)
            doc += "<item><title>S" + QByteArray::number(i) + "</title><description>D</description>"
                   "<link>http://l/</link><enclosure url=\"MEDIAFOLDER://m" + QByteArray::number(i) + ".jpg\"/></item>";
        doc += "</channel></rss>";
        QDir().mkpath(home + "/RSSdata");
        QFile f(home + "/RSSdata/3 - News.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(doc);
    }

    static QString Hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

    // The helper's own log files (no player takes its lines here).
    QString LogText() const
    {
        QString text;
        for (const QString& name : QDir(home + "/logs").entryList({"*.log"}, QDir::Files)) {
            QFile f(home + "/logs/" + name);
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll());
        }
        return text;
    }

    // A feed of the list with its settings; Clear is left out when below 1.
    void WriteFeed(int item, int id, const QString& name, const QString& url, int frequency, int clear = -1)
    {
        platform::IniFile ini(home + "/RSSMediaList.ini");
        const QString section = QStringLiteral("item_%1").arg(item);
        ini.WriteInteger(section, "ID", id);
        ini.WriteString(section, "Name", name);
        ini.WriteString(section, "URL", url);
        ini.WriteInteger(section, "Frequency", frequency);
        if (clear > 0)
            ini.WriteInteger(section, "Clear", clear);
    }

    // A cache of one story, written at a time of the test's choosing, with the stamp of a complete
    // update or (its media failed) without one.
    void WriteCache(const QString& name, const QDateTime& written, bool stamped)
    {
        QDir().mkpath(home + "/RSSdata");
        const QString file = home + "/RSSdata/" + name;
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("<rss><channel>"
                    + (stamped ? "<feedornlastmod>" + QByteArray::number(DateTimeToDosDate(written)) + "</feedornlastmod>"
                               : QByteArray())
                    + "<item><title>Kept</title></item></channel></rss>");
        }
        ASSERT_TRUE(SetFileDateTime(file, written));
    }

    // A feed of the list with a current cache of one story, so no update runs for it.
    void WriteCachedFeed(int item, int id, const QString& name)
    {
        platform::IniFile ini(home + "/RSSMediaList.ini");
        const QString section = QStringLiteral("item_%1").arg(item);
        ini.WriteInteger(section, "ID", id);
        ini.WriteString(section, "Name", name);
        ini.WriteString(section, "URL", "http://127.0.0.1:1/none.xml");
        ini.WriteInteger(section, "Frequency", 600);
        QDir().mkpath(home + "/RSSdata");
        QFile f(home + QStringLiteral("/RSSdata/%1 - %2.xml").arg(id).arg(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<rss><channel><feedornlastmod>" + QByteArray::number(DateTimeToDosDate(UtcNow()))
                + "</feedornlastmod><item><title>T</title></item></channel></rss>");
    }

    // The names of the running helper's feeds, as a client asks them.
    QStringList FeedNames()
    {
        const QStringList count = Client({"count"});
        if (count.size() != 1 || !count[0].startsWith("count "))
            return {"no answer"};
        QStringList steps;
        for (int i = 0; i < count[0].mid(6).toInt(); ++i)
            steps << QStringLiteral("name:%1").arg(i);
        QStringList names;
        for (const QString& line : Client(steps)) {
            // "name 0 <hex>": two bytes of index, the name, a NUL.
            const QByteArray bytes = QByteArray::fromHex(line.section(' ', 2).toLatin1());
            names << QString::fromUtf8(bytes.mid(2, bytes.size() - 3));
        }
        return names;
    }

    QString home;
    QList<qint64> pids;
};

}  // namespace

// A helper started while the one before is closing (its window gone, its name still held) waits
// for the name and becomes the helper, rather than ending and leaving none.
TEST_F(FeedornProgram, AStartWhileThePreviousHelperIsClosingWaitsAndTakesOver)
{
    auto closing = std::make_unique<platform::NamedMutex>(QStringLiteral("Feedorn.SingleInstance"));
    ASSERT_TRUE(closing->IsOwner());
    const qint64 pid = Start({});
    ASSERT_NE(pid, 0);
    // Longer than any short grace a start might give the one before.
    QThread::msleep(6500);
    EXPECT_TRUE(platform::IsProcessRunning(pid));
    EXPECT_EQ(win::FindWindow("TfrmFeedorn", "Feedorn"), win::HWND(0));
    closing.reset();
    EXPECT_NE(WaitForWindow(), win::HWND(0));
    EXPECT_TRUE(platform::IsProcessRunning(pid));
}

TEST_F(FeedornProgram, SecondStartEndsAndConfigShowsTheRunningWindow)
{
    const qint64 first = Start({});
    ASSERT_NE(first, 0);
    const win::HWND window = WaitForWindow();
    ASSERT_NE(window, 0u);

    const qint64 second = Start({});
    EXPECT_EQ(platform::WaitForProcess(second, 15000, false), 0);
    EXPECT_EQ(win::FindWindow("TfrmFeedorn", "Feedorn"), window);

    // "/config" in any case shows the running window: the quit message then only hides it.
    const qint64 third = Start({"/Config"});
    EXPECT_EQ(platform::WaitForProcess(third, 15000, false), 0);
    const win::UINT quit = win::RegisterWindowMessage("VORLANE_HELPER_QUIT");
    win::SendMessage(window, quit, 0, 0);
    QThread::msleep(300);
    EXPECT_TRUE(platform::IsProcessRunning(first));
    EXPECT_EQ(win::FindWindow("TfrmFeedorn", "Feedorn"), window);
    // Hidden, the quit message ends it.
    win::PostMessage(window, quit, 0, 0);
    EXPECT_GE(platform::WaitForProcess(first, 15000, false), 0);
    EXPECT_EQ(win::FindWindow("TfrmFeedorn", "Feedorn"), 0u);

    // A stop asked for is a normal stop: its own log names the program's version and closes
    // without the warning left for logs still open when the program ends.
    const QStringList logs = QDir(home + "/logs").entryList({"*.log"}, QDir::Files);
    ASSERT_FALSE(logs.isEmpty());
    QString text;
    for (const QString& name : logs) {
        QFile f(home + "/logs/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        text += QString::fromUtf8(f.readAll());
    }
    // The version the build states, as the program's log header names it.
    ASSERT_FALSE(testsupport::BuildVersion().isEmpty());
    EXPECT_TRUE(text.contains("[Feedorn|V" + testsupport::BuildVersion() + "]")) << text.toStdString();
    EXPECT_FALSE(text.contains("improper shutdown")) << text.toStdString();
}

// One helper serves every editor and player of the desktop: a program done with it ends it only
// when no other program still uses it. A program that ended without a word uses it no more, and a
// quit that names no program ends it whoever uses it.
TEST_F(FeedornProgram, AProgramDoneWithTheHelperEndsItOnlyWhenNoOtherStillUsesIt)
{
    win::MessageWindow user("TFeedornTestUser", QString(), true,
                            [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) { return win::DefWindowProc(h, m, w, l); });
    const qint64 pid = Start({});
    ASSERT_NE(pid, 0);
    const win::HWND window = WaitForWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(UseHelper(window, user.Handle()));
    EXPECT_EQ(OtherHelperUsers(window, user.Handle(), 5000), 0);

    // Another program uses it and is done with it: the helper stays for this one.
    EXPECT_EQ(Client({"use", "release"}), (QStringList{"use 1", "release 1"}));
    QThread::msleep(300);
    EXPECT_TRUE(platform::IsProcessRunning(pid));
    EXPECT_EQ(win::FindWindow("TfrmFeedorn", "Feedorn"), window);
    EXPECT_TRUE(LogText().contains("A program is done with the helper, which stays for the programs that still use it: "))
        << LogText().toStdString();
    EXPECT_FALSE(LogText().contains("signalled for all helpers to close")) << LogText().toStdString();

    // One that uses it and ends without a word counts no more once it has gone: this program's
    // quit ends the helper.
    EXPECT_EQ(Client({"use"}), QStringList{"use 1"});
    EXPECT_EQ(OtherHelperUsers(window, user.Handle(), 5000), 0);
    ReleaseHelper(window, user.Handle());
    EXPECT_GE(platform::WaitForProcess(pid, 15000, false), 0);
    EXPECT_TRUE(LogText().contains("Vorlane signalled for all helpers to close [1]")) << LogText().toStdString();

    // A quit that names no program, from a sender that knows nothing of users.
    const qint64 second = Start({});
    const win::HWND again = WaitForWindow();
    ASSERT_NE(again, 0u);
    ASSERT_TRUE(UseHelper(again, user.Handle()));
    win::PostMessage(again, HelperQuitMessage(), 0, 0);
    EXPECT_GE(platform::WaitForProcess(second, 15000, false), 0);
}

// Shown with "/CONFIG" on a screen, the window takes Enter for its default "&OK" (the feed list
// is written and the program ends) and Escape for "&Cancel" (it ends and writes nothing).
TEST_F(FeedornProgram, EnterPressesOkAndEscapeCancelOnTheShownWindow)
{
    if (!testsupport::tVirtualDisplay::Available() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    testsupport::tVirtualDisplay display;
    ASSERT_TRUE(display.Start(1366, 768));
    const QString elsewhere = testsupport::MakeTempFolder("feedornelsewhere");
    const QString list = home + "/RSSMediaList.ini";
    struct Case {
        const char* key;
        bool saved;
    };
    for (const Case& c : {Case{"Return", true}, Case{"Escape", false}, Case{"KP_Enter", true}}) {
        SCOPED_TRACE(c.key);
        QFile::remove(list);
        WriteCachedFeed(0, 3, "News");
        // A line that only a save of the list takes away.
        {
            QFile f(list);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("\n; untouched\n");
        }
        platform::StartInfo info;
        info.program = testsupport::BinFolder() + "/Feedorn";
        info.arguments = {"/CONFIG"};
        info.workingFolder = elsewhere;
        info.extraEnvironment.insert("VORLANE_HOME", home);
        info.extraEnvironment.insert("DISPLAY", display.Display());
        info.extraEnvironment.insert("QT_QPA_PLATFORM", "xcb");
        const qint64 pid = platform::StartProcess(info);
        ASSERT_NE(pid, 0);
        pids << pid;
        QString window;
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                window = testsupport::XDoTool(display.Display(), {"search", "--onlyvisible", "--name", "^Feedorn$"})
                             .section('\n', 0, 0);
                return !window.isEmpty();
            },
            20000))
            << "the window did not show";
        QThread::msleep(500);
        QDir().mkpath(testsupport::BinFolder() + "/../screenshots");
        display.Screen().save(testsupport::BinFolder() + "/../screenshots/feedorn_config_1366.png");
        // The key as a user's: typed on the keyboard once the window has the focus.
        testsupport::XDoTool(display.Display(), {"windowfocus", "--sync", window});
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return testsupport::XDoTool(display.Display(), {"getwindowfocus"}).trimmed() == window.trimmed(); }, 10000))
            << "the window did not take the focus";
        testsupport::XDoTool(display.Display(), {"key", c.key});
        EXPECT_GE(platform::WaitForProcess(pid, 15000, false), 0) << "the window stayed open";
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(!f.readAll().contains("; untouched"), c.saved);
    }
}

TEST_F(FeedornProgram, AFeedListThatCannotBeReadIsToldAndLeftAsItWas)
{
    // Binary data, and a pipe nobody writes to (opened as a file, it would hold the helper for
    // ever before its window).
    const QByteArray noise = testsupport::NoiseBytes(3000);
    const QString list = home + "/RSSMediaList.ini";
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "binary data");
        QFile::remove(list);
        if (pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
        } else {
            QFile f(list);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(noise);
        }
        QDir(home + "/logs").removeRecursively();
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VORLANE_HOME", home);
        helper.setProcessEnvironment(env);
        helper.setWorkingDirectory(home);
        helper.start(testsupport::BinFolder() + "/Feedorn", {});
        ASSERT_TRUE(helper.waitForStarted(5000));
        const win::HWND window = WaitForWindow();
        ASSERT_NE(window, 0u);
        // No player takes its lines here: its own log has it.
        const QString told = "The settings file \"" + list + "\" could not be read ("
                             + (pipe ? "not a regular file: a pipe" : "it holds binary data, not settings") + ")";
        auto logText = [&] { return LogText(); };
        EXPECT_TRUE(testsupport::WaitUntil([&] { return logText().contains("RSS: " + told); }, 10000)) << logText().toStdString();
        win::PostMessage(window, win::RegisterWindowMessage("VORLANE_HELPER_QUIT"), 0, 0);
        EXPECT_TRUE(helper.waitForFinished(15000));
        const QString said = QString::fromLocal8Bit(helper.readAllStandardError());
        EXPECT_EQ(said.count(told), 1) << said.toStdString();
        if (pipe) {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(list).constData(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is left where it was";
        } else {
            QFile f(list);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), noise) << "the list is not written over";
        }
    }
}

TEST_F(FeedornProgram, NoFeedsAnswersEmpty)
{
    ASSERT_NE(Start({}), 0);
    ASSERT_NE(WaitForWindow(), 0u);
    const QStringList out = Client({"count", "block:2", "block:0", "name:0", "items:0", "title:0:0"});
    ASSERT_EQ(out.size(), 6) << out.join('|').toStdString();
    EXPECT_EQ(out[0], "count 0");
    EXPECT_EQ(out[1], "block 100 10 00000000");
    EXPECT_EQ(out[2], "block 100 10 00000000");
    EXPECT_EQ(out[3], "name none");
    EXPECT_EQ(out[4], "items 0");
    EXPECT_EQ(out[5], "title none");
}

TEST_F(FeedornProgram, ClientAsksEveryRequest)
{
    WriteFeeds(7);
    ASSERT_NE(Start({}), 0);
    ASSERT_NE(WaitForWindow(), 0u);
    const QStringList out = Client({"count", "name:0", "items:0", "inc:3:0:5", "title:0:2", "desc:0:2", "image:0:2",
                                    "imagedescr:0:2", "inc:3:1:2", "title:0:0", "inc:3:2:0", "title:0:0", "inc:3:0:0",
                                    "inc:3:0:8", "title:0:0", "block:1", "showquit"});
    ASSERT_EQ(out.size(), 17) << out.join('|').toStdString();
    EXPECT_EQ(out[0], "count 1");
    EXPECT_EQ(out[1], "name 0 " + Hex(QByteArray("\x00\x00", 2) + "News" + QByteArray(1, '\0')));
    EXPECT_EQ(out[2], "items 7");
    const QByteArray prefix("\x00\x00\x02\x00", 4);
    // Story 2 from index 5 of 7 is story 0.
    EXPECT_EQ(out[4], "title 1 " + Hex(prefix + "S0"));
    EXPECT_EQ(out[5], "desc 2 " + Hex(prefix + "D"));
    EXPECT_EQ(out[6], "image 3 " + Hex(prefix + "m0.jpg"));
    EXPECT_EQ(out[7], "imagedescr 4 " + Hex(prefix));
    // Two back from 5: 3.
    EXPECT_EQ(out[9], "title 1 " + Hex(QByteArray(4, '\0') + "S3"));
    // Mode 2 rewinds.
    EXPECT_EQ(out[11], "title 1 " + Hex(QByteArray(4, '\0') + "S0"));
    // Mode 0 with 0 rewinds too; then 8 of 7 wraps to 1.
    EXPECT_EQ(out[14], "title 1 " + Hex(QByteArray(4, '\0') + "S1"));
    // Level 1: one feed, its name, ID 3 and 7 stories from story 1 on.
    EXPECT_TRUE(out[15].startsWith("block 100 10 " + Hex(QByteArray("\x01\x00\x00\x00\x04\x00\x00\x00", 8)))) << out[15].toStdString();
    EXPECT_TRUE(out[15].contains(Hex(QByteArray("\x03\x00\x00\x00\x07\x00\x00\x00\x02\x00\x00\x00S\x00" "1\x00", 16)))) << out[15].toStdString();
    // FEEDORN_SHOW from a client, then the window closes: the client hears of it once.
    EXPECT_EQ(out[16], "hided 1");
}

// Feeds deleted in the window, and a new feed whose dialog was cancelled, while the updater is busy
// with a slow download: OK leaves them out of the list, so the next start of the helper does not
// bring them back.
TEST_F(FeedornProgram, DeletedFeedsStayDeletedWhenOkIsPressedWhileTheUpdaterIsBusy)
{
    testsupport::HttpServer server;
    testsupport::HttpServer::Response slow;
    slow.headerDelayMs = 60000;
    slow.body = "<rss/>";
    server.Serve("/slow.xml", slow);
    {
        platform::IniFile ini(home + "/RSSMediaList.ini");
        ini.WriteInteger("item_0", "ID", 1);
        ini.WriteString("item_0", "Name", "Slow");
        ini.WriteString("item_0", "URL", server.Url("/slow.xml"));
    }
    WriteCachedFeed(1, 2, "Two");
    WriteCachedFeed(2, 3, "Three");
    const QByteArray oldHome = qgetenv("VORLANE_HOME");
    qputenv("VORLANE_HOME", home.toLocal8Bit());
    {
        TfrmFeedorn form(true);
        ASSERT_EQ(form.ListView->topLevelItemCount(), 3);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return server.Requests("/slow.xml") > 0; }, 30000)) << "the updater never got busy";
        testsupport::MessageBoxAnswerer answers({platform::IDYES});
        form.ListView->clearSelection();
        form.ListView->topLevelItem(1)->setSelected(true);
        form.btnDeleteClick();
        ASSERT_EQ(form.ListView->topLevelItemCount(), 2);
        testsupport::WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }, 5000, "TfrmEditItem");
        form.btnNewClick();
        // The slow feed's download holds its own place only: the updater may already have taken
        // out the feed just cancelled (it walks on past the slow one), but not the one deleted
        // while it waited for that download at the end of its pass.
        ASSERT_GE(form.FeedList().Count(), 3);
        ASSERT_LE(form.FeedList().Count(), 4);
        form.btnSaveClick();
    }
    qputenv("VORLANE_HOME", oldHome);
    platform::IniFile ini(home + "/RSSMediaList.ini");
    EXPECT_EQ(ini.ReadString("item_0", "Name", ""), QStringLiteral("Slow"));
    EXPECT_EQ(ini.ReadString("item_1", "Name", ""), QStringLiteral("Three"));
    EXPECT_FALSE(ini.SectionExists("item_2"));

    ASSERT_NE(Start({}), 0);
    ASSERT_NE(WaitForWindow(), 0u);
    EXPECT_EQ(FeedNames(), (QStringList{"Slow", "Three"}));
}

// The helper replaces its feed list in one rename: at no moment of a save is the list missing, so
// a crash can lose no feed. A feed without an ID makes the helper save the list as it starts.
TEST_F(FeedornProgram, TheFeedListIsReplacedWithoutEverBeingMissing)
{
    WriteCachedFeed(0, 0, "Unnumbered");
    WriteCachedFeed(1, 5, "Five");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(home).constData(), IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO), 0);
    ASSERT_NE(Start({}), 0);
    ASSERT_NE(WaitForWindow(), 0u);
    platform::IniFile ini(home + "/RSSMediaList.ini");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ini.ReadInteger("item_0", "ID", 0) == 1; }, 15000));
    QStringList events;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len && QString::fromUtf8(e->name) == QLatin1String("RSSMediaList.ini"))
                events << ((e->mask & IN_DELETE) ? "deleted" : (e->mask & IN_MOVED_FROM) ? "moved away" : "moved in");
            at += ssize_t(sizeof(inotify_event)) + e->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(events, QStringList{"moved in"});
    EXPECT_EQ(FeedNames(), (QStringList{"Unnumbered", "Five"}));
    EXPECT_FALSE(QFile::exists(home + "/RSSMediaList.ini.tmp"));
}

// A feed whose name has quotes at either end keeps them through the helper's own save (the
// numbering of a feed without an ID at start): the file holds the name as the quoting rule writes
// it, and the next start finds the same name, and with it the feed's cache and stories.
TEST_F(FeedornProgram, AFeedNameWithOuterQuotesSurvivesTheHelpersSave)
{
    const QString name = QStringLiteral("'Daily: News'");
    const QString list = home + "/RSSMediaList.ini";
    {
        platform::IniFile ini(list);
        ini.WriteInteger("item_0", "ID", 0);
        ini.WriteString("item_0", "Name", platform::IniValueText(name));
        ini.WriteString("item_0", "URL", "http://127.0.0.1:1/none.xml");
        ini.WriteInteger("item_0", "Frequency", 600);
    }
    TRSSFeed named(home + "/RSSdata/");
    named.ID = 1;
    named.Name = name;
    QDir().mkpath(home + "/RSSdata");
    {
        QFile f(named.CacheFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<rss><channel><feedornlastmod>" + QByteArray::number(DateTimeToDosDate(UtcNow()))
                + "</feedornlastmod><item><title>T</title></item></channel></rss>");
    }
    const qint64 first = Start({});
    ASSERT_NE(first, 0);
    const win::HWND window = WaitForWindow();
    ASSERT_NE(window, 0u);
    platform::IniFile ini(list);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ini.ReadInteger("item_0", "ID", 0) == 1; }, 15000));
    QFile saved(list);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_TRUE(bytes.contains("Name=\"'Daily: News'\"\r\n")) << bytes.toStdString();
    win::PostMessage(window, win::RegisterWindowMessage("VORLANE_HELPER_QUIT"), 0, 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !platform::IsProcessRunning(first); }, 15000));

    ASSERT_NE(Start({}), 0);
    ASSERT_NE(WaitForWindow(), 0u);
    EXPECT_EQ(FeedNames(), QStringList{name});
    EXPECT_EQ(Client({"items:0"}), QStringList{"items 1"}) << "the feed's cache was lost with its name";
    EXPECT_TRUE(QFile::exists(named.CacheFileName()));
}

// Ten feeds, every second on a server that takes the connection and never answers: the helper
// fetches side by side, so the live feeds are all cached within seconds while the dead ones wait
// for their servers; one at a time, each dead feed held the next one back for a minute.
TEST_F(FeedornProgram, FeedsOnServersThatNeverAnswerHoldBackNoLiveFeed)
{
    testsupport::HttpServer live;
    testsupport::LoopbackListener dead([](int fd, int) {
        char c = 0;
        while (testsupport::LoopbackListener::ReadExact(fd, &c, 1)) {
        }
    });
    QStringList liveCaches;
    {
        platform::IniFile ini(home + "/RSSMediaList.ini");
        for (int i = 0; i < 10; ++i) {
            const QString section = QStringLiteral("item_%1").arg(i);
            const QString name = QStringLiteral("Feed%1").arg(i);
            ini.WriteInteger(section, "ID", i + 1);
            ini.WriteString(section, "Name", name);
            ini.WriteInteger(section, "Frequency", 600);
            ini.WriteBool(section, "DownloadMedia", false);
            if (i % 2 == 1) {
                ini.WriteString(section, "URL", QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(dead.Port()));
                continue;
            }
            const QByteArray path = "/feed" + QByteArray::number(i) + ".xml";
            live.Serve(path, "<rss><channel><item><title>" + name.toUtf8() + "</title></item></channel></rss>", "text/xml");
            ini.WriteString(section, "URL", live.Url(path));
            liveCaches << home + QStringLiteral("/RSSdata/%1 - %2.xml").arg(i + 1).arg(name);
        }
    }
    QElapsedTimer clock;
    clock.start();
    ASSERT_NE(Start({}), 0);
    const auto cached = [&] {
        int n = 0;
        for (const QString& file : liveCaches)
            n += QFile::exists(file);
        return n;
    };
    while (clock.elapsed() < 30000 && cached() < 5)
        QThread::msleep(50);
    EXPECT_EQ(cached(), 5) << "after " << clock.elapsed() << " ms";
    EXPECT_GE(dead.Connections(), 3) << "the dead feeds were asked for too";
}

// A feed due every minute next to servers that send their headers and then trickle: six
// such feeds come first in the list, so the live one is fetched only because a slow update stops
// holding a place, and it is fetched again a minute later while the trickling downloads go on (a
// pass never waits for them).
TEST_F(FeedornProgram, AFeedDueEveryMinuteUpdatesWhileOthersTrickle)
{
    testsupport::HttpServer server;
    // Two bytes a second: slow, yet never so slow that the stall rule ends it within the test.
    server.ServeTrickling("/trickle.xml", QByteArray(100000, ' '), "text/xml", 500);
    server.Serve("/live.xml", "<rss><channel><item><title>Live</title></item></channel></rss>", "text/xml");
    for (int i = 0; i < 6; ++i) {
        WriteFeed(i, i + 1, QStringLiteral("Slow%1").arg(i), server.Url("/trickle.xml"), 600);
        platform::IniFile(home + "/RSSMediaList.ini").WriteBool(QStringLiteral("item_%1").arg(i), "DownloadMedia", false);
    }
    WriteFeed(6, 7, "Live", server.Url("/live.xml"), 1);
    platform::IniFile(home + "/RSSMediaList.ini").WriteBool("item_6", "DownloadMedia", false);
    QElapsedTimer clock;
    clock.start();
    ASSERT_NE(Start({}), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server.Requests("/live.xml") >= 1; }, 45000)) << LogText().toStdString();
    const qint64 first = clock.elapsed();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server.Requests("/live.xml") >= 2; }, 100000)) << LogText().toStdString();
    EXPECT_LT(clock.elapsed() - first, 90000) << "due every minute";
    EXPECT_EQ(server.Requests("/trickle.xml"), 6);
    EXPECT_FALSE(LogText().contains("Error downloading Slow")) << "the trickling downloads were still under way\n"
                                                               << LogText().toStdString();
}

// Every download of the real helper has a bound, whatever its server does, and the log says what
// ended it: a feed document that trickles ends at its deadline, a media file that trickles once
// it has stayed below the least speed, the media questions and downloads of one update when
// their time is spent. A redirect loop says the redirects were too many, an enclosure of another
// kind than http is named, long enclosure addresses are shortened in their lines (one of 100 KB
// is left out), and a feed of a 10 MB title and 100,000 stories is held to the bounds of one feed.
TEST_F(FeedornProgram, EveryDownloadHasABoundAndItsLineSaysWhatHappened)
{
    testsupport::HttpServer server;
    const QByteArray base = server.Url("").toUtf8();
    {
        QFile ini(home + "/Feedorn.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Feeds]\nFeedTimeLimitSeconds=5\nSlowSeconds=3\nMediaSecondsPerUpdate=8\n");
    }
    server.ServeTrickling("/trickle.xml", QByteArray(1000, ' '), "text/xml");
    server.ServeTrickling("/clip.mp4", QByteArray(100000, 'c'), "video/mp4");
    server.Serve("/clips.xml", "<rss><channel><item><title>Clip</title><enclosure url=\"" + base + "/clip.mp4\"/></item></channel></rss>",
                 "text/xml");
    server.Redirect("/loop.xml", "/loop.xml");
    // An address of 4,000 characters is fetched; one of 100 KB is none.
    const QByteArray longPath = "/" + QByteArray(4000, 'p') + ".jpg";
    const QByteArray hugePath = "/" + QByteArray(100 * 1024, 'h') + ".jpg";
    server.Serve("/files.xml",
                 "<rss><channel><item><title>Local</title><enclosure url=\"file:///etc/hostname\"/></item>"
                 "<item><title>Long</title><enclosure url=\"" + base + longPath + "\"/></item>"
                 "<item><title>Huge</title><enclosure url=\"" + base + hugePath + "\"/></item></channel></rss>",
                 "text/xml");
    testsupport::HttpServer::Response slowMedia;
    slowMedia.body = "picture";
    slowMedia.contentType = "image/png";
    slowMedia.headerDelayMs = 2500;
    QByteArray pictures = "<rss><channel>";
    for (int i = 0; i < 6; ++i) {
        server.Serve("/picture" + QByteArray::number(i), slowMedia);
        pictures += "<item><title>P</title><enclosure url=\"" + base + "/picture" + QByteArray::number(i) + "\"/></item>";
    }
    server.Serve("/pictures.xml", pictures + "</channel></rss>", "text/xml");
    QByteArray huge = "<rss><channel><item><title>" + QByteArray(10 * 1024 * 1024, 'T') + "</title></item>";
    for (int i = 1; i < 100000; ++i)
        huge += "<item><title>S</title></item>";
    server.Serve("/huge.xml", huge + "</channel></rss>", "text/xml");
    const char* const feeds[][2] = {{"Trickle", "/trickle.xml"}, {"Clips", "/clips.xml"}, {"Loop", "/loop.xml"},
                                    {"Files", "/files.xml"},     {"Pictures", "/pictures.xml"}, {"Huge", "/huge.xml"}};
    for (int i = 0; i < 6; ++i)
        WriteFeed(i, i + 1, QString::fromLatin1(feeds[i][0]), server.Url(feeds[i][1]), 600);

    const auto shortened = [&](const QByteArray& path) {
        return server.Url("/") + QString(platform::kLoggedUrlChars - server.Url("/").size(), QChar(path.at(1)))
               + QStringLiteral("... (%1 characters)").arg(server.Url(path).size());
    };
    const QStringList told{
        "RSS: Error downloading Trickle - connection timeout - the answer was not complete within 5 s (FeedTimeLimitSeconds)",
        "RSS: Timed out downloading file from " + server.Url("/clip.mp4")
            + " - less than 1024 bytes a second arrived for 3 s (MinMediaSpeedKB, SlowSeconds)",
        "RSS: Error downloading Loop - too many redirects (more than 5)",
        "RSS: Media file:///etc/hostname of feed Files is left out: only http and https addresses are fetched",
        "RSS: Downloading media file from " + shortened(longPath) + "|",
        "RSS: Media " + shortened(hugePath) + " of feed Files is left out: the address is longer than 4096 characters|",
        "RSS: Feed Pictures: the update's time for media (MediaSecondsPerUpdate, 8 s) is spent; ",
        "RSS: Feed Huge holds more than one feed may bring in (1000 stories, 1000000 characters); its first 1000 stories are kept",
    };
    ASSERT_NE(Start({}), 0);
    const bool all = testsupport::WaitUntil(
        [&] {
            const QString log = LogText();
            return std::all_of(told.begin(), told.end(), [&](const QString& line) { return log.contains(line); });
        },
        60000);
    const QString log = LogText();
    for (const QString& line : told)
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    EXPECT_TRUE(all) << log.left(20000).toStdString();
    // No line carries the long address or the long title whole.
    for (const QString& line : log.split('\n'))
        EXPECT_LT(line.size(), 2000) << line.left(300).toStdString();
    EXPECT_EQ(Client({"items:5"}), QStringList{"items 1000"});
    const QStringList title = Client({"title:5:0"});
    ASSERT_EQ(title.size(), 1);
    // The feed's and the story's index, then 999 letters and the ellipsis.
    EXPECT_EQ(title[0], "title 1 " + Hex(QByteArray("\x05\x00\x00\x00", 4) + QByteArray(999, 'T') + "\xe2\x80\xa6"));
}

// A failed download moves the feed's schedule, not the time its clear counts from: a feed that
// last succeeded 20 minutes ago keeps its stories at its first failure however long its interval,
// and one that has not succeeded for longer than its Clear hours loses them however short.
TEST_F(FeedornProgram, StoriesAreClearedOnlyWhenNoUpdateHasSucceededForTheClearHours)
{
    testsupport::HttpServer server;
    testsupport::HttpServer::Response down;
    down.status = 503;
    server.Serve("/recent.xml", down);
    server.Serve("/stale.xml", down);
    const QDateTime now = UtcNow();
    // Its media failed 20 minutes ago (no stamp), so it is due at once.
    WriteFeed(0, 1, "Recent", server.Url("/recent.xml"), 600, 5);
    WriteCache("1 - Recent.xml", now.addSecs(-20 * 60), false);
    WriteFeed(1, 2, "Stale", server.Url("/stale.xml"), 15, 5);
    WriteCache("2 - Stale.xml", now.addSecs(-6 * 3600), true);
    ASSERT_NE(Start({}), 0);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            const QString log = LogText();
            return log.contains("Error downloading Recent") && log.contains("Feed ID 2 out of date for too long - content deleted.");
        },
        30000))
        << LogText().toStdString();
    // What follows the failure of the first feed has had its time.
    QThread::msleep(1500);
    EXPECT_FALSE(LogText().contains("Feed ID 1 out of date for too long")) << LogText().toStdString();
    EXPECT_TRUE(QFile::exists(home + "/RSSdata/1 - Recent.xml"));
    EXPECT_FALSE(QFile::exists(home + "/RSSdata/2 - Stale.xml"));
    EXPECT_EQ(Client({"items:0", "items:1"}), (QStringList{"items 1", "items 0"}));
    EXPECT_EQ(server.Requests("/recent.xml"), 1) << "tried again a minute later, not at once";
}

// "MaxMediaSizeMB" bounds what a media file may inflate to: an enclosure sent gzip-encoded (a few
// kilobytes on the wire, 5 MB written) stops at a 1 MB bound, the file cached before stays and no
// part of the new one is left. "KeepFreeDiskMB" keeps the disk from being filled: a feed whose
// download would leave less free is not fetched, and keeps its cached stories. The log says which
// feed, which address and which bound.
TEST_F(FeedornProgram, DownloadsStopAtTheMediaBoundAndTheDiskMargin)
{
    testsupport::HttpServer server;
    server.ServeGzipped("/big.mp4", QByteArray(5 * 1024 * 1024, '\0'), "video/mp4",
                        QDateTime(QDate(2022, 2, 2), QTime(2, 2), Qt::UTC));
    server.Serve("/feed.xml", "<rss><channel><item><title>Clip</title><enclosure url=\"" + server.Url("/big.mp4").toUtf8()
                                  + "\"/></item></channel></rss>",
                 "text/xml");
    const struct {
        const char* settings;
        const char* told;
        bool fetched;
    } cases[] = {
        {"[Feeds]\nMaxMediaSizeMB=1\n",
         "Error downloading file from %1/big.mp4 for feed Signage - the file is larger than 1048576 bytes (MaxMediaSizeMB)",
         true},
        {"[Feeds]\nKeepFreeDiskMB=100000000\n",
         "Error downloading Signage - the disk would have less than 104857600000000 bytes free (KeepFreeDiskMB)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        home = testsupport::MakeTempFolder("feedornbounds");
        {
            QFile ini(home + "/Feedorn.ini");
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(c.settings);
        }
        WriteFeed(0, 1, "Signage", server.Url("/feed.xml"), 15);
        WriteCache("1 - Signage.xml", UtcNow().addSecs(-3600), false);
        platform::InetSession session;
        const QString media = home + "/RSSdata/" + MediaFileNameForUrl(session, server.Url("/big.mp4"));
        {
            QFile old(media);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the old clip");
        }
        const int feedGets = server.Requests("/feed.xml", "GET");
        const qint64 pid = Start({});
        ASSERT_NE(pid, 0);
        const QString told = QString::fromLatin1(c.told).replace("%1", server.Url(""));
        EXPECT_TRUE(testsupport::WaitUntil([&] { return LogText().contains("RSS: " + told); }, 30000)) << LogText().toStdString();
        if (c.fetched) {
            EXPECT_TRUE(testsupport::WaitUntil([&] { return LogText().contains("Feed Signage is up to date."); }, 30000));
        }
        EXPECT_EQ(server.Requests("/feed.xml", "GET") > feedGets, c.fetched);
        QFile old(media);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the old clip"));
        EXPECT_EQ(QDir(home + "/RSSdata").entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(Client({"items:0"}), QStringList{"items 1"});
        platform::StopProcess(pid, 5000);
    }
}

// A story whose title holds ESC and BEL (raw, or as references) is cached as XML that any reader
// takes, and reaches the clients without them. A cache that cannot be read is logged with the
// reason, and a pipe in a cache's place holds nothing up.
TEST_F(FeedornProgram, ControlCharactersStayOutOfTheCacheAndAnUnreadableCacheIsLogged)
{
    testsupport::HttpServer server;
    server.Serve("/feed.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Wire\x1b</title>"
                 "<item><title>Break\x1b[31ming\x07 news</title><description>Bell&#7; and &#x1B;escape</description>"
                 "</item></channel></rss>",
                 "text/xml");
    WriteFeed(0, 1, "Wire", server.Url("/feed.xml"), 600);
    // Not a cache at all, and a folder where the cache should be.
    WriteFeed(1, 2, "Broken", "http://127.0.0.1:1/none.xml", 600);
    QDir().mkpath(home + "/RSSdata");
    {
        QFile broken(home + "/RSSdata/2 - Broken.xml");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(testsupport::NoiseBytes(2000));
    }
    WriteFeed(2, 3, "Folder", "http://127.0.0.1:1/none.xml", 600);
    QDir().mkpath(home + "/RSSdata/3 - Folder.xml");
    // A pipe nobody writes to where a cache should be: the helper starts all the same.
    WriteFeed(3, 4, "Pipe", "http://127.0.0.1:1/none.xml", 600);
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + "/RSSdata/4 - Pipe.xml").constData(), 0600), 0);
    ASSERT_NE(Start({}), 0);
    const QString cache = home + "/RSSdata/1 - Wire.xml";
    ASSERT_TRUE(testsupport::WaitUntil([&] { return LogText().contains("Feed Wire is up to date."); }, 30000))
        << LogText().toStdString();

    // An XML reader of its own says whether the cache is well-formed.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3 is not installed";
    } else {
        QProcess check;
        check.start(python, {"-c", "import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot();"
                                   "print(r.find('channel/item/title').text + '|' + r.find('channel/item/description').text)",
                             cache});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
        EXPECT_EQ(check.readAllStandardOutput().trimmed(), QByteArray("Break[31ming news|Bell and escape"));
    }
    EXPECT_EQ(Client({"title:0:0"}), QStringList{"title 1 " + Hex(QByteArray(4, '\0') + "Break[31ming news")});

    const QString log = LogText();
    EXPECT_TRUE(log.contains("RSS: Error loading XML from " + home + "/RSSdata/2 - Broken.xml - the document holds no rss element"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("RSS: Error loading XML from " + home + "/RSSdata/3 - Folder.xml - the file cannot be opened: "))
        << log.toStdString();
    EXPECT_TRUE(log.contains("RSS: Error loading XML from " + home +
                             "/RSSdata/4 - Pipe.xml - the file cannot be opened: not a regular file: a pipe"))
        << log.toStdString();
}

// The icon the project editor's helper list shows: the program's own picture, as its source holds it.
TEST(FeedornFile, CarriesItsIcon)
{
    const QImage icon = platform::ReadFileIcon(testsupport::BinFolder() + "/Feedorn");
    ASSERT_FALSE(icon.isNull());
    const QImage source(QStringLiteral(FEEDORN_ICON));
    ASSERT_FALSE(source.isNull());
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32), source.convertToFormat(QImage::Format_ARGB32));
}
