// The page-only mode against a real server: who may open the designer, and what a save leaves
// behind (the page, its thumbnail, one trail line).
#include "editor/app/PageOnlyMode.h"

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
#include "platform/files/Paths.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/servers/VlndbServer.h"

#include <QLineEdit>
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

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

    // Runs the mode; when the designer shows, presses OK (with a moved item) or Cancel.
    int Run(const QStringList& args, const QString& password, bool ok, bool* opened)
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
        int code;  // a refused log-in says so to the script editor, which tells its user
    };
    const Row rows[] = {
        {"no accounts: anyone", false, {"nobody", ""}, "", true, 0, kPageOnlyNotSaved},
        {"no accounts: three arguments are enough", false, {}, "", true, 0, kPageOnlyNotSaved},
        {"password in another case", true, {"ann", ""}, "SECRET", true, 0, kPageOnlyNotSaved},
        {"wrong password", true, {"ann", ""}, "guess", false, 0, kPageOnlyRefused},
        {"unknown user", true, {"zed", ""}, "", false, 0, kPageOnlyRefused},
        {"no user named", true, {}, "", false, 0, kPageOnlyRefused},
        {"without the page-edit right", true, {"bob", ""}, "pw", false, 1, kPageOnlyNotSaved},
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
        const int code =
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
    EXPECT_EQ(Run({QString::number(otherProjectId), QString::number(pageRow)}, "", true, &opened), kPageOnlyNotSaved);
    EXPECT_FALSE(opened);
    EXPECT_EQ(answers.Asked().size(), 1);
    // Not numbers: nothing opens, nothing is said.
    EXPECT_EQ(Run({"x", QString::number(pageRow)}, "", true, &opened), kPageOnlyNotSaved);
    EXPECT_FALSE(opened);
    EXPECT_EQ(answers.Asked().size(), 1);
}

TEST_F(PageOnlyModeTest, OkSavesThePageItsThumbnailAndOneTrailLine)
{
    AddUser("ann", "secret", UserRights::PageEdit);
    bool opened = false;
    EXPECT_EQ(Run({QString::number(projectId), QString::number(pageRow), "ann", ""}, "secret", true, &opened),
              kPageOnlySaved);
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

}  // namespace
