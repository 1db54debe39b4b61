// The designer's feed reads against the real feed helper started from a project's helpers folder.
#include "editor/designer/DesignerFeedSource.h"

#include "core/model/records/VorlaneProject.h"
#include "editor/designer/DesignerPluginCallbacks.h"
#include "editor/designer/ProductEditor.h"
#include "platform/files/Paths.h"
#include "platform/win/MessageBus.h"
#include "platform/win/Messages.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "testsupport/servers/FeedHelperRun.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

bool NoFeedHelper()
{
    return testsupport::WaitUnderLoad([] { return !tRSSInterface::HelperRunning(); }, 10000);
}

}  // namespace

// A preview player that ends tells every feed helper to quit, the editor's too, while the designer
// is still open: the designer's next feed query starts the project's helper again, and answers.
TEST(DesignerFeedSource, AQueryStartsTheProjectsHelperAgainAfterItQuit)
{
    testsupport::FeedHelperRun list;
    list.WriteList({{3, QStringLiteral("News"), 2}});
    const QString helpers = testsupport::MakeTempFolder(QStringLiteral("designerhelpers")) + u'/';
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Feedorn"), helpers + QStringLiteral("Feedorn")));
    tVorlaneProject project(nullptr);
    project.helpers = helpers;
    tRSSInterface client;
    TProductEditor designer;
    designer.Project = &project;
    designer.FeedClient = &client;
    ASSERT_TRUE(NoFeedHelper());
    // Asked to quit at the end, and also after a failed assertion, so that no helper is left
    // behind for the tests after this one.
    const auto quitHelper = qScopeGuard([&client] {
        client.QuitHelper();
        EXPECT_TRUE(NoFeedHelper());
    });

    EXPECT_EQ(QueryFeedCache(QStringLiteral("GET_NAME,3")), QStringLiteral("News"));
    EXPECT_TRUE(tRSSInterface::HelperRunning());
    // A helper that has run a while has the feed in its cache, which the next one reads at its
    // start; quitting before the first fetch would leave the new helper nothing to answer yet.
    ASSERT_TRUE(testsupport::WaitUnderLoad(
        [] { return QFile::exists(platform::ExeFolder() + QStringLiteral("RSSdata/3 - News.xml")); }, 10000));
    // As the player does when it ends.
    win::PostMessage(win::HWND_BROADCAST, win::RegisterWindowMessage(QStringLiteral("VORLANE_HELPER_QUIT")), 0, 0);
    ASSERT_TRUE(NoFeedHelper());
    EXPECT_EQ(QueryFeedCache(QStringLiteral("STORY_TITLE,3,1")), QStringLiteral("News1"));
    EXPECT_TRUE(tRSSInterface::HelperRunning()) << "the helper was not started again";
}

// A helper program that never shows its window costs the wait for it once, not on every read:
// the next start is tried only after a while.
TEST(DesignerFeedSource, AHelperThatDoesNotComeUpIsTriedAgainOnlyAfterAWhile)
{
    const QString helpers = testsupport::MakeTempFolder(QStringLiteral("silenthelpers")) + u'/';
    {
        QFile silent(helpers + QStringLiteral("Feedorn"));
        ASSERT_TRUE(silent.open(QIODevice::WriteOnly));
        silent.write("#!/bin/sh\nsleep 5\n");
        silent.setPermissions(silent.permissions() | QFileDevice::ExeOwner);
    }
    ASSERT_TRUE(NoFeedHelper());
    tRSSInterface client;
    qint64 now = 1000;
    tDesignerFeedSource source(client, [&] { return helpers; }, [&] { return now; });
    const auto readTakesMs = [&] {
        QElapsedTimer clock;
        clock.start();
        source.FeedCount();
        return clock.elapsed();
    };
    EXPECT_GE(readTakesMs(), 3500) << "the first read waits for the helper's window";
    now += tDesignerFeedSource::kRetryMs - 1;
    EXPECT_LT(readTakesMs(), 3500) << "a read soon after does not wait again";
    now += 1;
    EXPECT_GE(readTakesMs(), 3500) << "after a while the helper is tried again";
}
