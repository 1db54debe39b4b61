// The page-only mode against a real server: who may open the designer, and what a save leaves
// behind (the page, its thumbnail, one trail line).
#include "editor/app/PageOnlyMode.h"

#include "core/controls/items/TransparentLabel.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/testdata/QueryColumn.h"
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "editor/designer/ProductEditor.h"
#include "editor/designer/toolpanel/CtrlPanel.h"
#include "editor/designer/toolpanel/panels/PagePanel.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/PageThumbnails.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "platform/files/Paths.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/servers/FeedHelperRun.h"
#include "testsupport/servers/VlndbServer.h"
#include "testsupport/env/WaitUntil.h"

#include <QLineEdit>
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

class PageOnlyModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        tSQLSession::SetDefaultPort(server.Port());
        QString error;
        ASSERT_TRUE(InstallMainSchema("127.0.0.1", "root", "", error)) << error.toStdString();
        ASSERT_TRUE(InstallLoginsSchema("127.0.0.1", "root", "", error)) << error.toStdString();
        QFile::remove(EditorIniFileName());
        main = std::make_unique<tVorlaneSession>("127.0.0.1", "root", "", "");
        logins = std::make_unique<tVorlaneSession>("127.0.0.1", "root", "", "vorlanelogins");
        auto* project = new tVorlaneProject(main.get());
        project->name = QStringLiteral("Only");
        project->isNew = true;
        project->guid = QStringLiteral("ONLYPAGEGUID00000000000001");
        project->media = testsupport::MakeTempFolder(QStringLiteral("onlymedia")) + u'/';
        ASSERT_TRUE(project->Save());
        projectId = project->id;
        auto* other = new tVorlaneProject(main.get());
        other->name = QStringLiteral("Other");
        other->isNew = true;
        ASSERT_TRUE(other->Save());
        otherProjectId = other->id;
        tVorlaneProduct page(main.get());
        page.project = projectId;
        page.pageId = QStringLiteral("only page");
        page.width = 320;
        page.height = 240;
        ASSERT_TRUE(page.Save());
        pageRow = page.id;
    }
    void TearDown() override
    {
        qunsetenv("VORLANE_PASSWORD");
        main.reset();
        logins.reset();
        tSQLSession::SetDefaultPort(3307);
    }

    void AddUser(const QString& name, const QString& password, quint16 rights)
    {
        tUserSettings user(logins->GetSQLSession());
        user.Name = name;
        user.SetPassword(password);
        user.Rights = rights;
        ASSERT_TRUE(user.Save());
    }

    // Runs the mode; when the designer shows, looks at it, then presses OK (with a moved item) or
    // Cancel.
    tPageOnlyResult Run(const QStringList& args, const QString& password, bool ok, bool* opened,
                        const std::function<void(TProductEditor&)>& look = {})
    {
        qputenv("VORLANE_PASSWORD", password.toUtf8());
        *opened = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TProductEditor* designer = CurrentProductEditor();
            // Both shown, and the Toolbox's Page panel done filling its fields on its first show:
            // its database reads let this timer run while it fills (busy, Tag 1), and OK pressed
            // then finds the page ID still empty and asks for one.
            if (!designer || !designer->isVisible() || !designer->ToolPanel()->isVisible() ||
                designer->ToolPanel()->Tag != 0 || designer->ToolPanel()->PagePanel()->BCode->text().isEmpty())
                return;
            poll.stop();
            *opened = true;
            if (look)
                look(*designer);
            if (ok) {
                // The Page panel writes its fields into the page when the designer closes.
                designer->Page->title = QStringLiteral("Edited");
                designer->ToolPanel()->PagePanel()->PName->setText(QStringLiteral("Edited"));
                designer->SaveUndoCopy();
            }
            (ok ? designer->ToolPanel()->OkSave : designer->ToolPanel()->CancelQuit)->click();
        });
        poll.start();
        return RunPageOnlyMode(QStringList{"Ardentor", "EDITPAGE"} + args);
    }
    QStringList Column(tVorlaneSession& session, const QString& statement)
    {
        return QueryColumn(session.GetSQLSession(), statement);
    }

    testsupport::VlndbServer server;
    std::unique_ptr<tVorlaneSession> main, logins;
    int projectId = 0, otherProjectId = 0, pageRow = 0;
};

TEST_F(PageOnlyModeTest, WhoMayOpenThePage)
{
    struct Row {
        const char* what;
        bool withUsers;
        QStringList userArgs;
        QString password;
        bool opens;
        int messages;
    };
    const Row rows[] = {
        {"no accounts: anyone", false, {"nobody", ""}, "", true, 0},
        {"no accounts: three arguments are enough", false, {}, "", true, 0},
        {"password in another case", true, {"ann", ""}, "SECRET", true, 0},
        {"wrong password", true, {"ann", ""}, "guess", false, 0},
        {"unknown user", true, {"zed", ""}, "", false, 0},
        {"no user named", true, {}, "", false, 0},
        {"without the page-edit right", true, {"bob", ""}, "pw", false, 1},
    };
    bool usersAdded = false;
    for (const Row& row : rows) {
        if (row.withUsers && !usersAdded) {
            AddUser("ann", "secret", UserRights::PageEdit);
            AddUser("bob", "pw", 0);
            usersAdded = true;
        }
        testsupport::MessageBoxAnswerer answers;
        bool opened = false;
        const tPageOnlyResult code =
            Run(QStringList{QString::number(projectId), QString::number(pageRow)} + row.userArgs, row.password, false, &opened);
        EXPECT_EQ(opened, row.opens) << row.what;
        EXPECT_EQ(code, tPageOnlyResult::NotSaved) << row.what;
        EXPECT_EQ(answers.Asked().size(), row.messages) << row.what;
    }
}

TEST_F(PageOnlyModeTest, APageOfAnotherProjectIsRefused)
{
    testsupport::MessageBoxAnswerer answers;
    bool opened = false;
    EXPECT_EQ(Run({QString::number(otherProjectId), QString::number(pageRow)}, "", true, &opened), tPageOnlyResult::NotSaved);
    EXPECT_FALSE(opened);
    EXPECT_EQ(answers.Asked().size(), 1);
    // Not numbers: nothing opens, nothing is said.
    EXPECT_EQ(Run({"x", QString::number(pageRow)}, "", true, &opened), tPageOnlyResult::NotSaved);
    EXPECT_FALSE(opened);
    EXPECT_EQ(answers.Asked().size(), 1);
}

TEST_F(PageOnlyModeTest, OkSavesThePageItsThumbnailAndOneTrailLine)
{
    AddUser("ann", "secret", UserRights::PageEdit);
    bool opened = false;
    EXPECT_EQ(Run({QString::number(projectId), QString::number(pageRow), "ann", ""}, "secret", true, &opened),
              tPageOnlyResult::Saved);
    EXPECT_TRUE(opened);
    EXPECT_EQ(Column(*main, QStringLiteral("select title from products where id=") + QString::number(pageRow)),
              QStringList{"Edited"});
    EXPECT_EQ(Column(*logins, "select message from trail where section=\"PAGES\""),
              QStringList{"Page with ID \"only page\" updated (page editor via script editor)"});
    tVorlaneProject project(main.get());
    ASSERT_TRUE(project.Load(projectId));
    tVorlaneProduct page(main.get());
    ASSERT_TRUE(page.Load(pageRow));
    auto thumbnails = CreatePageThumbnailManager(nullptr, project, false, 96, 96);
    EXPECT_TRUE(thumbnails->IsPageThumbnailCurrent(page));
}

// The designer reads the project's own feed helper, which the mode starts for it: a ticker fed by
// a feed shows that feed's name. Closing the designer, saved or not, leaves no helper behind.
TEST_F(PageOnlyModeTest, TheProjectsFeedHelperNamesTheTickersFeedAndEndsWithTheDesigner)
{
    testsupport::FeedHelperRun feedList;
    feedList.WriteList({{7, QStringLiteral("Headlines"), 3}});
    const QString helpers = testsupport::MakeTempFolder(QStringLiteral("onlyhelpers")) + u'/';
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Feedorn"), helpers + QStringLiteral("Feedorn")));
    {
        tVorlaneProject project(main.get());
        ASSERT_TRUE(project.Load(projectId));
        project.helpers = helpers;
        ASSERT_TRUE(project.Save());
        tVorlaneProduct page(main.get());
        ASSERT_TRUE(page.Load(pageRow));
        auto ticker = std::make_unique<tDisplayItem>();
        ticker->SetItemType(itTextSource);
        ticker->SetExternalSource(tExternalSource{1, 7, 0, 0});
        ticker->x = ticker->y = 10;
        ticker->w = 300;
        ticker->h = 40;
        page.AddItem(std::move(ticker));
        ASSERT_TRUE(page.Save());
    }
    ASSERT_FALSE(tRSSInterface::HelperRunning());
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        bool opened = false, helperRan = false;
        QString shown;
        Run({QString::number(projectId), QString::number(pageRow)}, "", ok, &opened, [&](TProductEditor& designer) {
            helperRan = tRSSInterface::HelperRunning();
            if (auto* label = dynamic_cast<tTransparentOverlayLabel*>(designer.Page->GetItem(0)->control.get()))
                shown = label->Text();
        });
        EXPECT_TRUE(opened);
        EXPECT_TRUE(helperRan);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("RSS Feed: Headlines - Showing "))) << shown.toStdString();
        EXPECT_TRUE(testsupport::WaitUnderLoad([] { return !tRSSInterface::HelperRunning(); }, 10000))
            << "the feed helper outlived the designer";
    }
}

}  // namespace
