// The designer's plug-in callbacks against the test plug-in, and its feed queries and feed helper
// window against the real feed helper.
#include "editor/designer/DesignerPluginCallbacks.h"

#include "core/model/records/VorlaneProduct.h"
#include "core/plugins/PluginParams.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/designer/ProductEditor.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/PluginRequests.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/win/MessageWindow.h"
#include "platform/win/Messages.h"
#include "player/page/form/PageFeedSources.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "testsupport/servers/FeedHelperRun.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestPlugins.h"
#include "testsupport/env/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <memory>

#include <signal.h>

namespace {

using testsupport::TestPlugin;

std::int32_t CallbacksChooseNothing(const char16_t*, char16_t*, const char16_t*, std::int32_t)
{
    return 0;
}

class tFakeDesigner : public tDesignerCallbackHost {
public:
    tFakeDesigner() { SetCurrentDesigner(this); }
    ~tFakeDesigner() override { SetCurrentDesigner(nullptr); }
    tVorlaneProduct* DesignedPage() override { return &page; }
    tClientFeedSource* FeedSource() override { return feeds.get(); }
    tMediaCache* SnapshotCache() override { return nullptr; }
    void SetEditingEnabled(bool on) override
    {
        enabled << on;
        if (onEnable)
            onEnable(on);
    }

    tVorlaneProduct page{nullptr};
    std::unique_ptr<tClientFeedSource> feeds = std::make_unique<tClientFeedSource>(std::make_unique<tRSSInterface>());
    QList<bool> enabled;
    std::function<void(bool)> onEnable;
};

// A plug-in item of the page whose instance sends the commands through the designer's callbacks
// each time it plays.
tVorlaneMediaFile* AddPluginItem(tVorlaneProduct& page, const TestPlugin& plugin, const QString& commands)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itMedia);
    item->SetMediaFileName(plugin.FileName());
    auto host = std::make_unique<tVorlaneMediaFile>(nullptr, false);
    host->resize(100, 80);
    const QByteArray params = ("SEND:" + commands).toUtf8();
    EXPECT_TRUE(host->LoadPlugin(true, plugin.Path(), EncodePluginParams(params), &DesignerPluginCommandAnsi,
                                 &DesignerPluginCommand, &CallbacksChooseNothing, QString(), true, false));
    tVorlaneMediaFile* raw = host.get();
    item->control = std::move(host);
    page.AddItem(std::move(item));
    return raw;
}

// The variables the plug-in instance was handed, "name=value" each.
QStringList VariablesOf(const TestPlugin& plugin, const tVorlaneMediaFile& host)
{
    QStringList answers;
    const QString prefix = QStringLiteral("VlnSetVariableW ") + QString::number(host.MediaHandle()) + u' ';
    for (const QString& line : plugin.Calls())
        if (line.startsWith(prefix))
            answers << line.mid(prefix.size());
    return answers;
}

void QuitHelperWindow()
{
    if (const win::HWND helper = tRSSInterface::HelperWindow())
        win::PostMessage(helper, win::RegisterWindowMessage(QStringLiteral("VORLANE_HELPER_QUIT")), 0, 0);
}

// The real feed helper on this test's program folder, serving feed 3 "News" with two stories and
// feed 5 "Sport" without any, from a local web server.
class DesignerFeeds : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = platform::ExeFolder();
        ASSERT_TRUE(helper.Start({{3, "News", 2}, {5, "Sport", 0}}, [] {
            tRSSInterface probe;
            return probe.LoadFeeds(true) && probe.FeedCount() == 2 && probe.GetStoryCount(3) == 2;
        })) << "the helper never served the feeds";
    }

    QString home;
    testsupport::FeedHelperRun helper;
};

TEST(DesignerCallbacks, WithoutADesignerOrItsFeedClientNothingIsAnswered)
{
    EXPECT_EQ(QueryFeedCache("TOTAL"), QString());
    QString path = "kept";
    EXPECT_FALSE(GetMediaSnapshot("a.jpg", path));
    EXPECT_EQ(WMShowFeedHelper(1), 0);
    tFakeDesigner designer;
    designer.feeds.reset();
    EXPECT_EQ(QueryFeedCache("TOTAL"), QString());
    EXPECT_EQ(WMShowFeedHelper(1), 0);
}

TEST_F(DesignerFeeds, FeedQueriesAnswerInAnyLetterCase)
{
    tFakeDesigner designer;
    ASSERT_TRUE(designer.feeds->Client().LoadFeeds(false));
    const struct {
        const char* query;
        const char* answer;
    } cases[] = {
        {"TOTAL", "2"},
        {"GET_ID,0", "3"},
        {"GET_ID,1", "5"},
        {"GET_NAME,3", "News"},
        {"GET_TOTAL,3", "2"},
        {"GET_TOTAL,5", "0"},
        {"STORY_TITLE,3,0", "News0"},
        {"story_title,3,0", "News0"},
        {"Story_Content,3,1", "D1"},
        {"STORY_URL,3,1", "http://l/1"},
        {"STORY_DATE,3,1", "2026-03-03 10:20:31"},
        {"STORY_DATE,3,x", ""},
        {"STORY_TITLE,3", ""},
        {"GET_NAME,x", ""},
        {"STORIES,3", " News0 - D0          News1 - D1          "},
        {"NEWS", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QueryFeedCache(QString::fromLatin1(c.query)), QString::fromLatin1(c.answer)) << c.query;
}

// The page designer answers the plug-ins' feed queries from the editor's feed client it was
// handed.
TEST_F(DesignerFeeds, TheDesignerAnswersFromTheEditorsFeedClient)
{
    tRSSInterface client;
    TProductEditor designer;
    EXPECT_EQ(QueryFeedCache("TOTAL"), QString());
    designer.FeedClient = &client;
    EXPECT_EQ(QueryFeedCache("TOTAL"), "2");
    EXPECT_EQ(QueryFeedCache("GET_NAME,3"), "News");
    EXPECT_EQ(QueryFeedCache("STORY_TITLE,3,1"), "News1");
}

TEST_F(DesignerFeeds, PlugInsOfThePageGetTheirAnswersAsVariables)
{
    TestPlugin plugin("Full");
    ASSERT_TRUE(plugin.Ok());
    tFakeDesigner designer;
    ASSERT_TRUE(designer.feeds->Client().LoadFeeds(false));
    CurrentHelpersFolder = home + "proj/helpers";
    tVorlaneMediaFile* onPage = AddPluginItem(
        designer.page, plugin,
        "rss|a=STORY_TITLE,3,0;RSS|b=story_title,3,0;Rss|GET_NAME,3;rss|d=STORY_DATE,3,x;LOG|1,hello;"
        "get|g=GETHELPERFOLDER;SET|s=TOTAL");
    // The same plug-in outside the page: its media handle belongs to no item.
    tVorlaneMediaFile stray(nullptr, false);
    stray.resize(50, 50);
    ASSERT_TRUE(stray.LoadPlugin(true, plugin.Path(), EncodePluginParams("SEND:rss|z=TOTAL"),
                                 &DesignerPluginCommandAnsi, &DesignerPluginCommand, &CallbacksChooseNothing,
                                 QString(), true, false));
    plugin.ClearCalls();
    onPage->Play();
    stray.Play();
    EXPECT_EQ(VariablesOf(plugin, *onPage),
              (QStringList{"a=News0", "b=News0", "=News", "d=", "g=" + home + "proj/helpers/"}));
    EXPECT_EQ(VariablesOf(plugin, stray), QStringList{});

    // Once the designer has gone, nothing is answered.
    plugin.ClearCalls();
    SetCurrentDesigner(nullptr);
    onPage->Play();
    EXPECT_EQ(VariablesOf(plugin, *onPage), QStringList{});
    SetCurrentDesigner(&designer);
    stray.ClosePlugin();
    onPage->ClosePlugin();
    CurrentHelpersFolder.clear();
}

// INVOKERSSCONFIG from a plug-in reaches the designer's window, which shows the helper's window:
// with the argument 0 a project without the helper gets nothing; with 1 the editor's helper is
// copied into the project first, started and shown, and the designer waits, disabled, until the
// helper's window has gone again.
TEST(DesignerFeedHelper, InvokeRssConfigCopiesTheHelperOnlyWhenAllowed)
{
    ASSERT_FALSE(tRSSInterface::HelperRunning());
    const QString home = platform::ExeFolder();
    ASSERT_TRUE(QDir().mkpath(home + "helpers"));
    ASSERT_TRUE(QFile::copy(testsupport::BinFolder() + "/Feedorn", home + "helpers/Feedorn"));
    const QString project = testsupport::MakeTempFolder("designerhelper") + "/helpers";
    CurrentHelpersFolder = project;
    tFakeDesigner designer;
    win::MessageWindow designerWindow(QStringLiteral("TProductEditor"), QString(), true,
                                      [](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                                          if (msg == kShowFeedHelperMessage)
                                              return WMShowFeedHelper(w);
                                          return win::DefWindowProc(h, msg, w, l);
                                      });
    PageDesignerHandle = designerWindow.Handle();
    // While the designer waits, the person closes the helper's window.
    designer.onEnable = [](bool on) {
        if (!on)
            QTimer::singleShot(300, [] { QuitHelperWindow(); });
    };
    TestPlugin plugin("Full");
    ASSERT_TRUE(plugin.Ok());
    tVorlaneMediaFile* zero = AddPluginItem(designer.page, plugin, "CALL|r=INVOKERSSCONFIG(0)");
    tVorlaneMediaFile* one = AddPluginItem(designer.page, plugin, "CALL|r=INVOKERSSCONFIG(1)");

    plugin.ClearCalls();
    zero->Play();
    EXPECT_EQ(VariablesOf(plugin, *zero), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(project + "/Feedorn")) << "copied without leave";
    EXPECT_TRUE(designer.enabled.isEmpty());

    one->Play();
    EXPECT_EQ(VariablesOf(plugin, *one), QStringList{"r=1"});
    EXPECT_TRUE(QFileInfo(project + "/Feedorn").isExecutable());
    EXPECT_EQ(designer.enabled, (QList<bool>{false, true}));
    // The first quit only closed the helper's window; the next one ends the helper.
    QuitHelperWindow();
    EXPECT_TRUE(testsupport::WaitUnderLoad([] { return !tRSSInterface::HelperRunning(); }, 5000));

    zero->ClosePlugin();
    one->ClosePlugin();
    PageDesignerHandle = 0;
    CurrentHelpersFolder.clear();
    QFile::remove(home + "helpers/Feedorn");
}

// A helper that ends while its window is up never says it hid the window: the designer stops
// waiting when the helper has gone, instead of waiting for ever.
TEST(DesignerFeedHelper, AHelperThatEndsWhileShownEndsTheWait)
{
    ASSERT_FALSE(tRSSInterface::HelperRunning());
    const QString project = testsupport::MakeTempFolder("designerhelperdies") + "/helpers";
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(QFile::copy(testsupport::BinFolder() + "/Feedorn", project + "/Feedorn"));
    CurrentHelpersFolder = project;
    tFakeDesigner designer;
    designer.onEnable = [project](bool on) {
        if (on)
            return;
        QTimer::singleShot(300, [project] {
            // The helper copy this test started, found by its program file.
            const QString program = QFileInfo(project + "/Feedorn").canonicalFilePath();
            for (const QFileInfo& entry : QDir("/proc").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                bool number = false;
                const qint64 pid = entry.fileName().toLongLong(&number);
                if (number && QFileInfo(entry.filePath() + "/exe").symLinkTarget() == program)
                    platform::TerminateProcess(pid);
            }
        });
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(WMShowFeedHelper(0), 1);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(designer.enabled, (QList<bool>{false, true}));
    EXPECT_TRUE(testsupport::WaitUnderLoad([] { return !tRSSInterface::HelperRunning(); }, 5000));
    CurrentHelpersFolder.clear();
}

// A plug-in may install the helper, but a different program of that name in the project is
// replaced only when the person agrees, and a read-only one never.
TEST(DesignerFeedHelper, InstallingNeverSilentlyReplacesAnotherFile)
{
    ASSERT_FALSE(tRSSInterface::HelperRunning());
    const QString home = platform::ExeFolder();
    ASSERT_TRUE(QDir().mkpath(home + "helpers"));
    QFile::remove(home + "helpers/Feedorn");
    ASSERT_TRUE(QFile::copy(testsupport::BinFolder() + "/Feedorn", home + "helpers/Feedorn"));
    tFakeDesigner designer;
    // Should a helper be shown after all, its window is closed so that the test ends.
    designer.onEnable = [](bool on) {
        if (!on)
            QTimer::singleShot(300, [] { QuitHelperWindow(); });
    };
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        const QString project = testsupport::MakeTempFolder("designerforeign") + "/helpers";
        ASSERT_TRUE(QDir().mkpath(project));
        {
            QFile other(project + "/Feedorn");
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("someone else's notes");
        }
        if (readOnly)
            QFile::setPermissions(project + "/Feedorn", QFile::ReadOwner);
        CurrentHelpersFolder = project;
        testsupport::MessageBoxAnswerer answers({platform::IDNO});
        EXPECT_EQ(WMShowFeedHelper(1), 0);
        QFile kept(project + "/Feedorn");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "someone else's notes");
        EXPECT_EQ(answers.Asked().size(), readOnly ? 0 : 1);
        QuitHelperWindow();
        QuitHelperWindow();
        EXPECT_TRUE(testsupport::WaitUnderLoad([] { return !tRSSInterface::HelperRunning(); }, 5000));
    }
    CurrentHelpersFolder.clear();
    QFile::remove(home + "helpers/Feedorn");
}

// A helper that hangs while its window is up would never say that it hid it: the designer stops
// waiting once the helper no longer answers, and does not ask the hung helper for its feeds.
TEST(DesignerFeedHelper, AHelperThatHangsWhileShownEndsTheWait)
{
    ASSERT_FALSE(tRSSInterface::HelperRunning());
    const qint64 pid = platform::StartProcess(testsupport::BinFolder() + "/Feedorn", {}, platform::ExeFolder());
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(testsupport::WaitUnderLoad([] { return tRSSInterface::HelperRunning(); }, 5000));
    tFakeDesigner designer;
    designer.onEnable = [pid](bool on) {
        if (!on)
            QTimer::singleShot(300, [pid] { ::kill(pid_t(pid), SIGSTOP); });
    };
    // Should the wait never end by itself, the helper is woken after a minute and its window
    // closed, so that the test ends (and fails).
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [pid] {
        ::kill(pid_t(pid), SIGCONT);
        QuitHelperWindow();
    });
    rescue.start(60000);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(WMShowFeedHelper(0), 0);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(designer.enabled, (QList<bool>{false, true}));
    ::kill(pid_t(pid), SIGCONT);
    platform::StopProcess(pid, 3000);
    EXPECT_TRUE(testsupport::WaitUnderLoad([] { return !tRSSInterface::HelperRunning(); }, 5000));
}

}  // namespace
