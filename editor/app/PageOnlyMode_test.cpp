// The page-only mode against a real server: who may open the designer, and what a save leaves
// behind (the page, its thumbnail, one trail line).
#include "editor/app/PageOnlyMode.h"

#include "core/controls/items/TransparentLabel.h"
#include "core/model/testdata/QueryColumn.h"
#include "core/model/items/DisplayItem.h"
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
#include "platform/files/Paths.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/servers/VlndbServer.h"
#include "testsupport/env/WaitUntil.h"
#include "testsupport/servers/FeedHelperRun.h"
#include "player/feeds/VorlaneRSSInterface.h"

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

    // Runs the mode; ready is called every 20 ms while the designer is ready for the person:
    // both windows shown, and the Toolbox's Page panel done filling its fields on its first show
    // (its database reads let the timer run while it fills, busy with Tag 1, and OK pressed then
    // finds the page ID still empty and asks for one).
    tPageOnlyResult RunWith(const QStringList& args, const QString& password, const std::function<void(TProductEditor&)>& ready)
    {
        qputenv("VORLANE_PASSWORD", password.toUtf8());
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TProductEditor* designer = CurrentProductEditor();
            if (designer && designer->isVisible() && designer->ToolPanel()->isVisible() && designer->ToolPanel()->Tag == 0 &&
                !designer->ToolPanel()->PagePanel()->BCode->text().isEmpty())
                ready(*designer);
        });
        poll.start();
        return RunPageOnlyMode(QStringList{"Ardentor", "EDITPAGE"} + args);
    }
    // Gives the page a new title, as a person does in the Page panel (which writes its fields
    // into the page when the designer closes).
    static void EditTitle(TProductEditor& designer, const QString& title)
    {
        designer.Page->title = title;
        designer.ToolPanel()->PagePanel()->PName->setText(title);
        designer.SaveUndoCopy();
    }
    // Runs the mode; when the designer shows, looks at it, then presses OK (with a new title) or
    // Cancel.
    tPageOnlyResult Run(const QStringList& args, const QString& password, bool ok, bool* opened,
                        const std::function<void(TProductEditor&)>& look = {})
    {
        *opened = false;
        return RunWith(args, password, [&](TProductEditor& designer) {
            if (*opened)
                return;
            *opened = true;
            if (look)
                look(designer);
            if (ok)
                EditTitle(designer, QStringLiteral("Edited"));
            (ok ? designer.ToolPanel()->OkSave : designer.ToolPanel()->CancelQuit)->click();
        });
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
        tPageOnlyResult code;  // a refused log-in says so to the script editor, which tells its user
    };
    const Row rows[] = {
        {"no accounts: anyone", false, {"nobody", ""}, "", true, 0, tPageOnlyResult::NotSaved},
        {"no accounts: three arguments are enough", false, {}, "", true, 0, tPageOnlyResult::NotSaved},
        {"password in another case", true, {"ann", ""}, "SECRET", true, 0, tPageOnlyResult::NotSaved},
        {"wrong password", true, {"ann", ""}, "guess", false, 0, tPageOnlyResult::Refused},
        {"unknown user", true, {"zed", ""}, "", false, 0, tPageOnlyResult::Refused},
        {"no user named", true, {}, "", false, 0, tPageOnlyResult::Refused},
        {"without the page-edit right", true, {"bob", ""}, "pw", false, 1, tPageOnlyResult::NotSaved},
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
        EXPECT_EQ(code, row.code) << row.what;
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

// The server goes away while the page is edited: OK reports the failed save once and leaves the
// designer open with the changes; OK again, once the server is back, saves them and ends.
TEST_F(PageOnlyModeTest, AFailedSaveKeepsTheDesignerOpenToTryAgain)
{
    AddUser("ann", "secret", UserRights::PageEdit);
    testsupport::MessageBoxAnswerer answers;
    int step = 0;
    bool openAfterFailure = false;
    QString titleAfterFailure;
    QStringList said;
    const tPageOnlyResult code = RunWith({QString::number(projectId), QString::number(pageRow), "ann", ""}, "secret",
                             [&](TProductEditor& designer) {
        if (step == 0) {
            EditTitle(designer, QStringLiteral("Edited offline"));
            server.Kill();
            step = 1;
            designer.ToolPanel()->OkSave->click();
        } else if (step == 1 && !answers.Asked().isEmpty()) {
            // The failure has been reported; the designer is still there, with its changes.
            for (const auto& box : answers.Asked())
                said << box.caption + ": " + box.text;
            openAfterFailure = designer.isVisible();
            titleAfterFailure = designer.Page->title;
            step = 2;
            if (!server.Start(server.Port())) {
                ADD_FAILURE() << "the server did not come back";
                designer.ToolPanel()->CancelQuit->click();
                return;
            }
            designer.ToolPanel()->OkSave->click();
        }
    });
    EXPECT_EQ(step, 2);
    EXPECT_EQ(said, QStringList{"Error: Error updating database"}) << "one message for one failure";
    EXPECT_TRUE(openAfterFailure);
    EXPECT_EQ(titleAfterFailure, "Edited offline");
    EXPECT_EQ(code, tPageOnlyResult::Saved);
    EXPECT_EQ(answers.Asked().size(), 1);
    tVorlaneSession fresh("127.0.0.1", "root", "", "");
    EXPECT_EQ(Column(fresh, QStringLiteral("select title from products where id=") + QString::number(pageRow)),
              QStringList{"Edited offline"});
    tVorlaneSession freshLogins("127.0.0.1", "root", "", "vorlanelogins");
    EXPECT_EQ(Column(freshLogins, "select message from trail where section=\"PAGES\""),
              QStringList{"Page with ID \"only page\" updated (page editor via script editor)"});
}

// Two designers on one page: the one that saves second is asked before it overwrites the first
// one's save, and its No keeps it open with its changes and the stored page untouched.
TEST_F(PageOnlyModeTest, ASaveOverAnotherSaveSinceOpeningAsksFirst)
{
    for (const int answer : {platform::IDNO, platform::IDYES}) {
        SCOPED_TRACE(answer == platform::IDYES ? "overwrite" : "keep theirs");
        // The page as last saved a while ago, so that a save now tells from it by its date.
        ASSERT_TRUE(main->GetSQLSession()->Query(
            QStringLiteral("update products set title=\"Old\", editdate=\"2020-01-02 03:04:05\" where id=") +
            QString::number(pageRow)));
        // After No, the designer's Cancel asks whether to save the changes: No again.
        testsupport::MessageBoxAnswerer answers({answer, platform::IDNO});
        int step = 0;
        bool openAfterNo = false;
        const tPageOnlyResult code = RunWith({QString::number(projectId), QString::number(pageRow)}, "", [&](TProductEditor& designer) {
            if (step == 0) {
                // Someone else saves the page meanwhile.
                tVorlaneProduct theirs(main.get());
                ASSERT_TRUE(theirs.Load(pageRow));
                theirs.title = QStringLiteral("Theirs");
                ASSERT_TRUE(theirs.Save(true, true));
                EditTitle(designer, QStringLiteral("Mine"));
                step = 1;
                designer.ToolPanel()->OkSave->click();
            } else if (step == 1 && answer == platform::IDNO && !answers.Asked().isEmpty()) {
                openAfterNo = designer.isVisible();
                step = 2;
                designer.ToolPanel()->CancelQuit->click();
            }
        });
        ASSERT_GE(answers.Asked().size(), 1);
        EXPECT_EQ(answers.Asked()[0].caption, "Page Changed");
        EXPECT_TRUE(answers.Asked()[0].text.startsWith("The page \"only page\" has been saved elsewhere"))
            << answers.Asked()[0].text.toStdString();
        const QStringList stored = Column(*main, QStringLiteral("select title from products where id=") + QString::number(pageRow));
        if (answer == platform::IDYES) {
            EXPECT_EQ(code, tPageOnlyResult::Saved);
            EXPECT_EQ(stored, QStringList{"Mine"});
            EXPECT_EQ(answers.Asked().size(), 1);
        } else {
            EXPECT_TRUE(openAfterNo);
            EXPECT_EQ(code, tPageOnlyResult::NotSaved);
            EXPECT_EQ(stored, QStringList{"Theirs"});
        }
    }
}

}  // namespace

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
