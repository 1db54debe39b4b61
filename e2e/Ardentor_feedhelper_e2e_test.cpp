// The editor's feed helper as a person meets it: Ardentor opened with EDITPAGE on a page with a
// ticker of a feed starts the project's own Feedorn, and leaves none running once the designer is
// cancelled and the editor has ended; but a Feedorn that another program still uses (another
// editor's page list, a designer while a player ends) stays for it. Skipped without Xvfb or
// xdotool, or when the editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/items/DisplayItem.h"
#include "platform/process/Process.h"
#include "core/model/testdata/DisplayItems.h"
#include "testsupport/servers/FeedHelperRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <signal.h>

namespace {

using playnor_rig::tPlaynorRig;

class FeedHelperE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    void TearDown() override
    {
        if (pageOnly.state() != QProcess::NotRunning) {
            pageOnly.kill();
            pageOnly.waitForFinished(5000);
        }
        tArdentorXvfbFixture::TearDown();
        // What a failure left behind.
        for (const qint64 pid : ProjectFeedorns())
            ::kill(pid_t(pid), SIGKILL);
    }

    // The processes named Feedorn whose working folder is the project's helpers folder: those the
    // editor started for this test, whoever their parent is now.
    QList<qint64> ProjectFeedorns() const
    {
        QList<qint64> found;
        const QString helpers = QFileInfo(rig.home + QStringLiteral("/helpers")).canonicalFilePath();
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "Feedorn")
                continue;
            if (QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath() == helpers)
                found << pid;
        }
        return found;
    }

    // A project of one page with a ticker of a feed, whose helpers folder holds the feed helper as
    // the demo places it; the page's row.
    int MakeTickerProject()
    {
        feeds.WriteList({{4, QStringLiteral("Headlines"), 3}}, rig.home);
        const int pageRow = MakeEmptyPage(QStringLiteral("TICKER"), 0x202020, [](tVorlaneProduct& page) {
            page.AddItem(FeedTextItem(4, QRect(40, 600, 900, 60), QStringLiteral("Ticker")));
        });
        if (pageRow <= 0 || !QDir().mkpath(rig.home + QStringLiteral("/helpers")) ||
            !QFile::link(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")))
            return 0;
        return pageRow;
    }

    // A second editor: Ardentor with EDITPAGE on the page, as the script editor starts it, beside
    // the one the fixture runs; the designer's Toolbox corner once it shows.
    QPoint StartPageOnlyDesigner(int pageRow)
    {
        pageOnly.setProcessEnvironment(EditorEnvironment());
        pageOnly.setProcessChannelMode(QProcess::ForwardedChannels);
        pageOnly.setWorkingDirectory(rig.workingFolder);
        pageOnly.start(testsupport::BinFolder() + QStringLiteral("/Ardentor"),
                       {QStringLiteral("EDITPAGE"), QString::number(project), QString::number(pageRow), QString(), QString()});
        if (!pageOnly.waitForStarted(10000) || Window(QStringLiteral("Vorlane Page Designer")).isEmpty())
            return {};
        const QString toolbox = Window(QStringLiteral("Toolbox"));
        WaitForStillScreen();
        return toolbox.isEmpty() ? QPoint() : WindowAt(toolbox);
    }

    // Two editors on the ticker project: the page list, with the feed helper it started, and the
    // page-only designer beside it. False (with the test's failure) when one did not show.
    struct tTwoEditors {
        QRect list;       // the page list
        qint64 helper = 0;
        QPoint toolbox;   // the page-only designer's Toolbox corner
    };
    bool StartTwoEditors(tTwoEditors& two)
    {
        const int pageRow = MakeTickerProject();
        EXPECT_GT(pageRow, 0);
        EXPECT_TRUE(pageRow > 0 && StraightToTheStartScreen("mediaposundocked=0\nmediaundocked=0\n"));
        if (HasFailure())
            return false;
        QRect start;
        StartAtTheStartScreen(start);
        if (HasFatalFailure())
            return false;
        two.list = OpenPageListOfFirstProject(start);
        EXPECT_FALSE(two.list.isEmpty()) << "the page list did not show";
        EXPECT_TRUE(!two.list.isEmpty() && tPlaynorRig::WaitFor([&] { return ProjectFeedorns().size() == 1; }, 10000, 100))
            << "the page list has no feed helper";
        if (HasFailure())
            return false;
        two.helper = ProjectFeedorns().value(0);
        two.toolbox = StartPageOnlyDesigner(pageRow);
        EXPECT_FALSE(two.toolbox.isNull()) << "the page-only designer did not show";
        return !two.toolbox.isNull();
    }

    // What the feed helper's lines say, wherever they went (its own log, or a player's).
    QString HelperLog() const
    {
        QString all;
        for (const QFileInfo& f : QDir(rig.home + QStringLiteral("/logs")).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    testsupport::FeedHelperRun feeds;
    QProcess pageOnly;
};

TEST_F(FeedHelperE2E, EditPageStartsTheProjectsFeedHelperAndLeavesNoneAfterCancel)
{
    const int pageRow = MakeTickerProject();
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(KeepToolboxDocked());
    const QStringList stored = ItemRows(pageRow);
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ProjectFeedorns().size(), 1) << "the designer has no feed helper";
    SaveScreen(QStringLiteral("ardentor_editpage_ticker"));
    // Cancel, at the right of OK below the three rows of tools, closes the unchanged page without a
    // word.
    ClickOnScreen(tools + QPoint(228, 145));
    ASSERT_TRUE(EditorEnded());
    EXPECT_EQ(editor.exitCode(), 0);
    EXPECT_EQ(EditorMessages(), QString());
    EXPECT_EQ(ItemRows(pageRow), stored) << "cancelled, yet saved";
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return ProjectFeedorns().isEmpty(); }, 10000, 100))
        << "a feed helper outlived the editor";
}

// Two editors on one project share its feed helper: the page-only designer that ends leaves it to
// the page list that still uses it, which ends it when it closes in turn.
TEST_F(FeedHelperE2E, ThePageOnlyDesignerLeavesTheFeedHelperToThePageListThatStillUsesIt)
{
    tTwoEditors two;
    if (!StartTwoEditors(two))
        return;
    const QRect list = two.list;
    const qint64 helper = two.helper;
    const QPoint toolbox = two.toolbox;
    EXPECT_EQ(ProjectFeedorns(), QList<qint64>{helper}) << "a second feed helper runs";
    // Cancel, at the right of OK below the Toolbox's three rows of tools.
    ClickOnScreen(toolbox + QPoint(228, 145));
    ASSERT_TRUE(pageOnly.state() == QProcess::NotRunning || pageOnly.waitForFinished(30000 * tPlaynorRig::kLoadAllowance))
        << "the page-only designer did not end";
    EXPECT_EQ(pageOnly.exitCode(), 0);

    // The page list still uses it: it stays, and says why.
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return HelperLog().contains(QStringLiteral("stays for the programs that still use it")); },
                                     10000, 100))
        << HelperLog().toStdString();
    QThread::msleep(500);
    EXPECT_TRUE(platform::IsProcessRunning(helper)) << "the page-only designer ended the page list's feed helper";
    EXPECT_FALSE(HelperLog().contains(QStringLiteral("signalled for all helpers to close"))) << HelperLog().toStdString();

    // The page list closes ("Close", at the right of its bottom bar): nobody uses it any more.
    ClickOnScreen(list.topLeft() + QPoint(list.width() - 49, list.height() - 20));
    EXPECT_TRUE(Gone(QStringLiteral("Page Selector"))) << "the page list did not close";
    const bool ended = tPlaynorRig::WaitFor([&] { return ProjectFeedorns().isEmpty(); }, 10000 * tPlaynorRig::kLoadAllowance, 100);
    if (!ended)
        SaveScreen(QStringLiteral("feedhelper_page_list_closed"));
    EXPECT_TRUE(ended) << "the feed helper outlived its last user\n" << HelperLog().toStdString();
}

// The page list's editor started the feed helper and is stopped (a logout's stop signal): what it
// started ends with it, but for the helper, which the page-only designer still uses.
TEST_F(FeedHelperE2E, AnEditorStoppedLeavesTheFeedHelperItStartedToTheEditorThatStillUsesIt)
{
    tTwoEditors two;
    if (!StartTwoEditors(two))
        return;
    const qint64 helper = two.helper;
    const QPoint toolbox = two.toolbox;

    editorWatch.Disarm();
    ASSERT_EQ(::kill(pid_t(editor.processId()), SIGTERM), 0);
    ASSERT_TRUE(EditorEnded()) << "the stopped editor did not end";
    QThread::msleep(500);
    EXPECT_TRUE(platform::IsProcessRunning(helper)) << "the stopped editor ended the feed helper another editor uses\n"
                                                    << HelperLog().toStdString();

    ClickOnScreen(toolbox + QPoint(228, 145));
    ASSERT_TRUE(pageOnly.state() == QProcess::NotRunning || pageOnly.waitForFinished(30000 * tPlaynorRig::kLoadAllowance))
        << "the page-only designer did not end";
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return ProjectFeedorns().isEmpty(); }, 10000 * tPlaynorRig::kLoadAllowance, 100))
        << "the feed helper outlived its last user\n" << HelperLog().toStdString();
}

// A player on the project finds the designer's feed helper running and reads it; when the player
// ends (a polite stop) it leaves the helper to the designer that still uses it.
TEST_F(FeedHelperE2E, APlayerThatEndsLeavesTheFeedHelperToTheDesignerThatStillUsesIt)
{
    const int pageRow = MakeTickerProject();
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(KeepToolboxDocked());
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return ProjectFeedorns().size() == 1; }, 10000, 100)) << "the designer has no feed helper";
    const qint64 helper = ProjectFeedorns().value(0);

    const qint64 player = StartPlayer();
    ASSERT_NE(player, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.PagesShown().isEmpty(); }, 30000)) << rig.LogDump().toStdString();
    EXPECT_EQ(ProjectFeedorns(), QList<qint64>{helper}) << "the player started a second feed helper";
    ASSERT_EQ(::kill(pid_t(player), SIGTERM), 0);
    ASSERT_NE(tPlaynorRig::WaitExit(player, 30000), -1) << "the player did not end";
    QThread::msleep(500);
    EXPECT_TRUE(platform::IsProcessRunning(helper)) << "the ending player ended the designer's feed helper\n"
                                                    << HelperLog().toStdString();
    EXPECT_FALSE(HelperLog().contains(QStringLiteral("signalled for all helpers to close"))) << HelperLog().toStdString();

    ClickOnScreen(tools + QPoint(228, 145));
    ASSERT_TRUE(EditorEnded());
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return ProjectFeedorns().isEmpty(); }, 10000 * tPlaynorRig::kLoadAllowance, 100))
        << "the feed helper outlived its last user";
}

}  // namespace
