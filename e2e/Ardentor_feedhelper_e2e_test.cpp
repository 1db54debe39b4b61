// The editor's feed helper as a person meets it: Ardentor opened with EDITPAGE on a page with a
// ticker of a feed starts the project's own Feedorn, and leaves none running once the designer is
// cancelled and the editor has ended. Skipped without Xvfb or xdotool, or when the editor's port
// 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/items/DisplayItem.h"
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

    testsupport::FeedHelperRun feeds;
};

TEST_F(FeedHelperE2E, EditPageStartsTheProjectsFeedHelperAndLeavesNoneAfterCancel)
{
    feeds.WriteList({{4, QStringLiteral("Headlines"), 3}}, rig.home);
    const int pageRow = MakeEmptyPage(QStringLiteral("TICKER"), 0x202020, [](tVorlaneProduct& page) {
        page.AddItem(FeedTextItem(4, QRect(40, 600, 900, 60), QStringLiteral("Ticker")));
    });
    ASSERT_GT(pageRow, 0);
    // The project's helpers folder holds the feed helper, as the demo places it.
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/helpers")));
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")));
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

}  // namespace
