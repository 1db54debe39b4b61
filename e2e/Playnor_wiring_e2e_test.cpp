// The real player, started from a folder that is not its program folder, doing what only the
// links of its own set-up make it do: script lines that play a set number of times, automatic
// lines that pick the project's pages, the screen variables, a network trigger reached through
// this machine's network address with its scan sound, and the plug-in cache at start and reload.
#include "e2e/PlaynorRig.h"
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/WaitingWindow.h"

#include "platform/media/SoundPlayer.h"
#include "platform/settings/IniFile.h"
#include "platform/win/Messages.h"
#include "scripts/VorlaneScriptEngine.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkInterface>
#include <QStandardPaths>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

using playnor_rig::AskAtom;
using playnor_rig::FreePort;
using playnor_rig::SendTrigger;
using playnor_rig::tPlaynorRig;
using playnor_rig::tWaitingWindow;

// Counts the times a file is opened, as the kernel reports it: a witness of its own, apart from
// anything the player writes.
class FileOpens {
public:
    explicit FileOpens(const QString& path)
    {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            watch_ = ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~FileOpens()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Watching() const { return watch_ >= 0; }
    int Count()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++count_;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count_;
    }

private:
    int fd_ = -1;
    int watch_ = -1;
    int count_ = 0;
};

// An IPv4 address of this machine that is not the loopback's (empty when it has none).
QHostAddress NetworkAddress()
{
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback())
                return e.ip();
    }
    return QHostAddress();
}

class PlaynorWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
        rig.UseRunSettings();
        // Started from elsewhere: every folder the project stores relative lies beside the program.
        rig.workingFolder = testsupport::MakeTempFolder(QStringLiteral("elsewhere"));
    }

    bool Logged(int code, const QString& text, int timeoutMs)
    {
        return tPlaynorRig::WaitFor([&] { return rig.Texts(code).filter(text).size() > 0; }, timeoutMs);
    }
    std::string Dump() const { return rig.LogDump().toStdString(); }
    QString ScriptPath(const QString& name) const { return rig.home + QStringLiteral("/scripts/") + name; }

    tPlaynorRig rig;
};

TEST_F(PlaynorWiring, ALineSetToPlayOncePlaysOnceAndItsCountIsKept)
{
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("ONCE"), 0x0000FF, 1), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("MORE"), 0x00FF00, 1), 0);
    tVorlaneScript script;
    auto once = std::make_unique<TVorlaneScriptLine>();
    once->SetPageID(QStringLiteral("ONCE"));
    once->MaxRunsEnabled = true;
    once->MaxRunCount = 1;
    const QString lineId = once->LineID;
    script.AddLine(std::move(once));
    auto more = std::make_unique<TVorlaneScriptLine>();
    more->SetPageID(QStringLiteral("MORE"));
    script.AddLine(std::move(more));
    ASSERT_TRUE(script.SaveToFile(ScriptPath(QStringLiteral("main.vls"))));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= 4; }, 12000)) << Dump();
    EXPECT_EQ(rig.PagesShown().mid(0, 4), (QStringList{"ONCE", "MORE", "MORE", "MORE"})) << Dump();
    EXPECT_TRUE(Logged(892, QStringLiteral("Line skipped because has already been displayed the requested number of times (")
                                + lineId + u')',
                       1000))
        << Dump();
    rig.StopPlayers();
    platform::IniFile counts(rig.home + QStringLiteral("/camid.dat"));
    EXPECT_EQ(counts.ReadInteger(lineId, QStringLiteral("count"), 0), 1);

    // A new run of the player goes on counting: the line has had its play.
    const qsizetype before = rig.PagesShown().size();
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= before + 2; }, 12000)) << Dump();
    EXPECT_FALSE(rig.PagesShown().mid(before).contains(QStringLiteral("ONCE"))) << Dump();
}

// Lines the start-up writes before the log opens: the renderer probe's as the control form is
// made, before the settings exist; a splash placed on a monitor that does not exist, also before
// them; the local sync switches', read while the settings load. Each is in the log once, with
// its place among the start-up's lines: before the database check. Either sign of a switch in any
// case counts, and with both the player is master.
TEST_F(PlaynorWiring, TheLinesWrittenBeforeTheLogOpensAreInIt)
{
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
    // The media engine is there: the renderer probe finds the first renderer.
    const playnor_rig::LogLine renderer{999, QStringLiteral("VMR9 Renderer Available")};
    const struct {
        QStringList switches;
        QList<playnor_rig::LogLine> lines;
        const char* notLine;
    } cases[] = {
        {{}, {renderer}, "DEBUG: Local Master Enabled"},
        {{QStringLiteral("/MONITOR=7")}, {renderer, {0, QStringLiteral("Monitor 7 does not exist")}}, "DEBUG: Local Master Enabled"},
        {{QStringLiteral("-localmaster")}, {renderer, {999, QStringLiteral("DEBUG: Local Master Enabled")}}, "DEBUG: Local Slave Enabled"},
        {{QStringLiteral("/LocalSlave")}, {renderer, {999, QStringLiteral("DEBUG: Local Slave Enabled")}}, "DEBUG: Local Master Enabled"},
        {{QStringLiteral("-localslave"), QStringLiteral("/localmaster")},
         {renderer, {999, QStringLiteral("DEBUG: Local Master Enabled")}},
         "DEBUG: Local Slave Enabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches.join(u' ').toStdString());
        QDir(rig.home + QStringLiteral("/logs")).removeRecursively();
        ASSERT_NE(rig.Start(QStringList{QStringLiteral("-SILENTSTART")} + c.switches), 0);
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.PagesShown().isEmpty(); }, 15000)) << Dump();
        rig.StopPlayers();
        const QList<playnor_rig::LogLine> log = rig.Log();
        qsizetype checkAt = -1;
        for (qsizetype i = 0; i < log.size(); ++i) {
            if (checkAt < 0 && log[i].code == 902 && log[i].text == QLatin1String("Checking database..."))
                checkAt = i;
            EXPECT_NE(log[i].text, QLatin1String(c.notLine)) << Dump();
        }
        EXPECT_GE(checkAt, 0) << Dump();
        for (const playnor_rig::LogLine& line : c.lines) {
            SCOPED_TRACE(line.text.toStdString());
            qsizetype at = -1;
            int count = 0;
            for (qsizetype i = 0; i < log.size(); ++i) {
                if (log[i].code == line.code && log[i].text == line.text) {
                    ++count;
                    if (at < 0)
                        at = i;
                }
            }
            EXPECT_EQ(count, 1) << Dump();
            EXPECT_LT(at, checkAt) << "the line keeps its place among the start-up's lines\n" << Dump();
        }
    }
}

TEST_F(PlaynorWiring, AutomaticLinesPlayThePagesOfTheProjectAndOfTheirTargets)
{
    // "Random Page from Project": every page of the project with a page id, in random order.
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    // Targeting: A and C are for audience bit 1 in their first mask, B is not.
    const auto target = [](qint64 first) { return [first](tVorlaneProduct& page) { page.masks[0] = first; }; };
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1, target(1)), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 1, target(2)), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("C"), 0xFF0000, 1, target(3)), 0);
    tVorlaneScript script;
    auto random = std::make_unique<TVorlaneScriptLine>();
    tAutoLineSettings settings;
    settings.Kind = 1;
    EncodeAutoLineSettings(*random, settings);
    script.AddLine(std::move(random));
    ASSERT_TRUE(script.SaveToFile(ScriptPath(QStringLiteral("main.vls"))));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= 6; }, 15000)) << Dump();
    const QStringList firstPass = rig.PagesShown().mid(0, 3);
    EXPECT_EQ(QSet<QString>(firstPass.begin(), firstPass.end()), (QSet<QString>{"A", "B", "C"})) << Dump();
    rig.StopPlayers();

    // A random line of a script that must match its targets: only A and C.
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("pool.vls"), QStringLiteral("A B C")));
    tVorlaneScript targeted;
    auto line = std::make_unique<TVorlaneScriptLine>();
    tAutoLineSettings matching;
    matching.Kind = 2;
    matching.ScriptName = QStringLiteral("pool.vls");
    matching.MustMatchTargets = true;
    matching.Values[0] = 1;
    EncodeAutoLineSettings(*line, matching);
    targeted.AddLine(std::move(line));
    ASSERT_TRUE(targeted.SaveToFile(ScriptPath(QStringLiteral("main.vls"))));
    const qsizetype before = rig.PagesShown().size();
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= before + 4; }, 15000)) << Dump();
    const QStringList shown = rig.PagesShown().mid(before);
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), (QSet<QString>{"A", "C"})) << Dump();
}

TEST_F(PlaynorWiring, ScreenVariablesFollowTheDisplayRectangleAndTheAddressIsTheNetworks)
{
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 30), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
    {
        // The window override of the settings file.
        platform::IniFile ini(rig.home + QStringLiteral("/vorlane.ini"));
        ini.WriteString(QStringLiteral("override"), QStringLiteral("Enabled"), QStringLiteral("1"));
        ini.WriteString(QStringLiteral("override"), QStringLiteral("Width"), QStringLiteral("640"));
        ini.WriteString(QStringLiteral("override"), QStringLiteral("Height"), QStringLiteral("480"));
    }
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    const win::HWND control = tPlaynorRig::ControlOf(rig.started.last());
    ASSERT_NE(control, 0u) << Dump();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.PagesShown().isEmpty(); }, 8000)) << Dump();
    EXPECT_EQ(AskAtom(control, 1, QStringLiteral("$$_screenwidth x $$_screenheight")), QStringLiteral("640 x 480"));

    const QString address = AskAtom(control, 1, QStringLiteral("$$_ipaddress"));
    const QHostAddress network = NetworkAddress();
    if (network.isNull()) {
        EXPECT_TRUE(address.isEmpty() || address.startsWith(QLatin1String("127."))) << address.toStdString();
    } else {
        bool own = false;
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            own = own || (!a.isLoopback() && a.toString() == address);
        EXPECT_TRUE(own) << address.toStdString() << " is not a network address of this machine";
    }
}

TEST_F(PlaynorWiring, ATriggerFromTheNetworkShowsItsPageAndPlaysTheScanSound)
{
    const QHostAddress network = NetworkAddress();
    if (network.isNull())
        GTEST_SKIP() << "this machine has no network address besides the loopback";
    // The project's scan sound is stored relative, as a project moved between machines has it.
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/gfx")));
    const QString sound = rig.home + QStringLiteral("/gfx/scan.wav");
    {
        QFile f(sound);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(platform::MakeWaveFile(QList<qint16>(800, 1000), 8000));
    }
    FileOpens opens(sound);
    ASSERT_TRUE(opens.Watching());
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"), [](tVorlaneProject& p) {
        p.scansound = QStringLiteral("gfx\\scan.wav");
    });
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 30), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("SCANNED"), 0x00FF00, 30), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
    const quint16 trigger = FreePort();
    ASSERT_NE(trigger, 0);
    rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");  // TCP/IP
    rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("A")); }, 8000)) << Dump();
    EXPECT_EQ(opens.Count(), 0) << "no sound before a scan";

    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return SendTrigger(trigger, "SCANNED", network); }, 3000))
        << "the trigger is not reachable at " << network.toString().toStdString();
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("SCANNED")); }, 5000)) << Dump();
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return opens.Count() > 0; }, 5000)) << "the scan sound was not played";
}

TEST_F(PlaynorWiring, PlugInsAreCachedAtTheStartAndAgainAfterAReload)
{
    const QString name = QStringLiteral("TestPluginWidget.vln");
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/vln")));
    ASSERT_TRUE(QFile::copy(testsupport::TestPluginFolder() + u'/' + name, rig.home + QStringLiteral("/vln/") + name));
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    const auto count = [&](const QString& text) { return rig.Texts(999).filter(text).size(); };
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return count(QStringLiteral("VLN Caching Complete")) == 1; }, 8000)) << Dump();
    EXPECT_EQ(count(QStringLiteral("DEBUG: Caching VLN ") + name), 1) << Dump();
    const win::HWND control = tPlaynorRig::ControlOf(rig.started.last());
    ASSERT_NE(control, 0u) << Dump();

    // A reload now: the cache is flushed and filled again.
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 302, 1, 2));
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return count(QStringLiteral("VLN Caching Complete")) == 2; }, 10000)) << Dump();
    EXPECT_EQ(count(QStringLiteral("DEBUG: Closing VLN ") + name), 1) << Dump();
    EXPECT_EQ(count(QStringLiteral("DEBUG: Caching VLN ") + name), 2) << Dump();
}

// The Toolbox of a script preview on a real X display, clicked as a person clicks it: Restart
// starts the script again from its first page.
class PlaynorPreviewRestart : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    PlaynorPreviewRestart() : tPlaynorXvfbFixture(QSize(1280, 800)) {}

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        tPlaynorXvfbFixture::SetUp();
        rig.workingFolder = testsupport::MakeTempFolder(QStringLiteral("elsewhere"));
    }
};

TEST_F(PlaynorPreviewRestart, RestartInTheToolboxStartsTheScriptAgain)
{
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    // Long enough that no page ends by itself between the look at the screen and the click.
    for (const char* key : {"ONE", "TWO", "THREE"})
        ASSERT_GT(rig.MakePage(project, QString::fromLatin1(key), 0x0000FF, 10), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("show.vls"), QStringLiteral("ONE TWO THREE")));
    tWaitingWindow waiting;
    ASSERT_NE(rig.Start({QStringLiteral("SCRIPTPREVIEW"), QString::number(project), QStringLiteral("show.vls"), waiting.Handle()}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("TWO")); }, 30000))
        << LogDump().toStdString();

    // The Toolbox's Restart sits at the left of its bottom row, right under "Skip Page".
    QString window;
    ASSERT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            window = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^Script Preview$")})
                         .trimmed()
                         .section(u'\n', 0, 0);
            return !window.isEmpty();
        },
        5000));
    const QString shell = Xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    const auto value = [&](const char* key) { return shell.section(QLatin1String(key), 1).section(u'\n', 0, 0).toInt(); };
    const int left = value("X="), top = value("Y="), height = value("HEIGHT=");
    ASSERT_GT(height, 40) << shell.toStdString();
    const qsizetype before = rig.PagesShown().size();
    ASSERT_FALSE(Xdo({QStringLiteral("mousemove"), QString::number(left + 44), QString::number(top + height - 17),
                      QStringLiteral("click"), QStringLiteral("1")})
                     .isNull());
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() > before; }, 5000)) << LogDump().toStdString();
    EXPECT_EQ(rig.PagesShown().at(before), QStringLiteral("ONE")) << "the script starts again, not with the next page\n"
                                                                   << LogDump().toStdString();
}

}  // namespace
