#include "editor/library/select/PluginRequests.h"

#include "core/model/testdata/ModelDatabase.h"
#include "core/plugins/PluginParams.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/pagelist/ChoosePageScript.h"
#include "editor/library/pagelist/PageListModel.h"
#include "editor/library/pagelist/VorlanePageListing.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/files/Paths.h"
#include "platform/win/MessageWindow.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

using testsupport::TestPlugin;

// The designer's command callback as the editor wires it: GET and CALL go to the dispatcher.
void RequestsCallbackW(std::int32_t media, const char16_t* name, const char16_t* value)
{
    ForwardPluginCommand(FindPluginItem(media), QString::fromUtf16(name), QString::fromUtf16(value));
}

void RequestsCallbackA(std::int32_t media, const char* name, const char* value)
{
    ForwardPluginCommand(FindPluginItem(media), QString::fromUtf8(name), QString::fromUtf8(value));
}

std::int32_t RequestsChooseNothing(const char16_t*, char16_t*, const char16_t*, std::int32_t)
{
    return 0;
}

// Loads the test plug-in so that each play sends "command|request" through the host's callback,
// plays it once and returns the variables it was handed.
QStringList Answers(const QString& command, const QString& request)
{
    TestPlugin plugin("Full");
    EXPECT_TRUE(plugin.Ok());
    tVorlaneMediaFile item(nullptr, false);
    item.resize(100, 80);
    const QByteArray params = ("SEND:" + command + "|" + request).toUtf8();
    EXPECT_TRUE(item.LoadPlugin(true, plugin.Path(), EncodePluginParams(params), &RequestsCallbackA,
                                &RequestsCallbackW, &RequestsChooseNothing, CurrentMediaFolder, true, false));
    plugin.ClearCalls();
    item.Play();
    QStringList answers;
    const QString prefix = QStringLiteral("VlnSetVariableW ") + QString::number(item.MediaHandle()) + u' ';
    for (const QString& line : plugin.Calls())
        if (line.startsWith(prefix))
            answers << line.mid(prefix.size());
    item.ClosePlugin();
    return answers;
}

// Answers the next page and script picker by choosing the script of that name (OK), or by Cancel
// when name is empty; counts the pickers that opened and notes their captions.
void PickScriptWhenAsked(const QString& name, QStringList* captions = nullptr)
{
    testsupport::WhenModalOpens(
        [name, captions](QWidget* modal) {
            auto* pick = qobject_cast<TPageScriptPick*>(modal);
            ASSERT_NE(pick, nullptr);
            if (captions)
                *captions << pick->windowTitle();
            const auto found = pick->vtLines->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
            if (name.isEmpty() || found.isEmpty()) {
                pick->reject();
                return;
            }
            pick->vtLines->setCurrentItem(found.first());
            pick->OKClick();
        },
        10000, "TPageScriptPick");
}

class PluginRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media_ = platform::ExeFolder() + QStringLiteral("RequestMedia/");
        QDir(media_).removeRecursively();
        QDir().mkpath(media_);
        CurrentMediaFolder = media_;
        CurrentHelpersFolder = QStringLiteral("/p/helpers");
        // A scripts folder without a group file: its scripts are listed under "Ungrouped".
        scripts_ = testsupport::MakeTempFolder(QStringLiteral("requestscripts")) + u'/';
        for (const char* name : {"Morning.vls", "Evening.vls"}) {
            QFile f(scripts_ + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        CurrentScriptsFolder = scripts_;
        CurrentProjectId = 7;
        PageDesignerHandle = 0;
    }
    void TearDown() override
    {
        PageDesignerHandle = 0;
        ClearEditingContext();
    }

    QString media_;
    QString scripts_;
};

TEST_F(PluginRequestsTest, RequestsAreParsedAndAnsweredThroughTheCallback)
{
    struct Case {
        const char* command;
        const char* request;
        QStringList answers;
    };
    const Case cases[] = {
        // The command is upper-cased, the variable keeps its case; CALL and GET in any case.
        {"get", "Folder=GETSCRIPTFOLDER", {"Folder=" + scripts_}},
        {"Get", "h=gethelperfolder", {"h=/p/helpers/"}},
        // Without "=" the whole request is the command, exactly as sent: an empty variable name.
        {"CALL", "GETHELPERFOLDER", {"=/p/helpers/"}},
        {"CALL", "gethelperfolder", {}},
        // Only GET and CALL reach the dispatcher; unknown commands answer nothing.
        {"LOG", "X=GETHELPERFOLDER", {}},
        {"GET", "X=NOSUCHTHING", {}},
        {"GET", "X= GETHELPERFOLDER", {}},
        // No page designer open: the feed helper request fails and answers nothing.
        {"CALL", "r=INVOKERSSCONFIG(1)", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Answers(c.command, c.request), c.answers) << c.command << " " << c.request;
}

// The folders a plug-in is told are paths of the program folder, not the text the project
// stores: the demo's "demo\\helpers\\" means nothing to a plug-in started from elsewhere.
TEST_F(PluginRequestsTest, FolderRequestsAnswerTheProjectsFoldersAsPaths)
{
    tVorlaneProject project(nullptr);
    project.id = 9;
    project.helpers = QStringLiteral("demo\\helpers\\");
    project.scripts = QStringLiteral("demo\\scripts");
    project.media = QStringLiteral("/srv/signs/media\\");
    SetEditingProject(project);
    const QString home = platform::ExeFolder();
    EXPECT_EQ(Answers("GET", "h=GETHELPERFOLDER"), QStringList{"h=" + home + "demo/helpers/"});
    EXPECT_EQ(Answers("GET", "s=GETSCRIPTFOLDER"), QStringList{"s=" + home + "demo/scripts/"});
    EXPECT_EQ(CurrentMediaFolder, QStringLiteral("/srv/signs/media/"));
    EXPECT_EQ(CurrentProjectId, 9);
}

TEST_F(PluginRequestsTest, ScriptFileRequestShowsTheScriptPickerOnTheScriptsFolder)
{
    QStringList captions;
    PickScriptWhenAsked(QStringLiteral("Evening.vls"), &captions);
    EXPECT_EQ(Answers("CALL", "s=GetScriptFile()"), QStringList{"s=Evening.vls"});
    PickScriptWhenAsked(QString(), &captions);
    EXPECT_EQ(Answers("GET", "s=GETSCRIPTFILE"), QStringList{}) << "Cancel answers nothing";
    EXPECT_EQ(captions, (QStringList{"Script Selector", "Script Selector"}));
}

TEST_F(PluginRequestsTest, FeedHelperRequestSendsTheArgumentAsIsToThePageDesigner)
{
    QList<win::WPARAM> sent;
    win::LRESULT reply = 1;
    win::MessageWindow designer(QStringLiteral("TProductEditor"), QString(), true,
                                [&](win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM) -> win::LRESULT {
                                    if (msg != kShowFeedHelperMessage)
                                        return 0;
                                    sent << wParam;
                                    return reply;
                                });
    PageDesignerHandle = designer.Handle();
    ASSERT_NE(PageDesignerHandle, 0u);
    // Blanks after "(" go, a blank before ")" stays and spoils the "1".
    EXPECT_EQ(Answers("CALL", "r=INVOKERSSCONFIG(  1)"), QStringList{"r=1"});
    EXPECT_EQ(Answers("CALL", "r=InvokeRSSConfig(1 )"), QStringList{"r=1"});
    EXPECT_EQ(Answers("CALL", "r=INVOKERSSCONFIG"), QStringList{"r=1"});
    reply = 0;
    EXPECT_EQ(Answers("CALL", "r=INVOKERSSCONFIG(1)"), QStringList{}) << "a failure hands back nothing";
    EXPECT_EQ(sent, (QList<win::WPARAM>{1, 0, 0, 1}));
}

TEST_F(PluginRequestsTest, MultimediaRequestOpensTheSelectorWithCaptionAndExtensions)
{
    for (const char* name : {"a.jpg", "b.png", "c.txt", "d.jpg"}) {
        QFile f(media_ + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString caption;
    QStringList listed;
    testsupport::WhenModalOpens([&](QWidget* modal) {
        auto* selector = qobject_cast<TMediaSelector*>(modal);
        ASSERT_NE(selector, nullptr);
        caption = selector->windowTitle();
        listed = selector->ListedFiles();
        selector->SelectFiles({"a.jpg", "d.jpg"});
        selector->OkButton()->click();
    });
    EXPECT_EQ(Answers("CALL", "Files=GETMULTIMEDIA(Pick pictures|.jpg|.png)"), QStringList{"Files=a.jpg|d.jpg"});
    EXPECT_EQ(caption, "Pick pictures");
    EXPECT_EQ(listed, (QStringList{"a.jpg", "b.png", "d.jpg"}));

    testsupport::WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(Answers("CALL", "Files=GETMULTIMEDIA(.jpg)"), QStringList{}) << "Cancel answers nothing";
}

TEST_F(PluginRequestsTest, ComponentsThatAreNoPluginItemsRunTheCommandButGetNoAnswer)
{
    QStringList captions;
    PickScriptWhenAsked(QStringLiteral("Morning.vls"), &captions);
    QObject stranger;
    HandlePluginRequest(&stranger, QStringLiteral("X=GETSCRIPTFILE"));
    EXPECT_EQ(captions, QStringList{"Script Selector"}) << "the picker ran; there is nobody to answer";
    HandlePluginRequest(nullptr, QStringLiteral("X=GETSCRIPTFILE"));
    EXPECT_EQ(captions.size(), 1);
}

// The page ID request over a real project: the picker lists the editing context's project.
class PluginPageRequestTest : public ModelDatabaseTest {
protected:
    void TearDown() override
    {
        ClearEditingContext();
        ModelDatabaseTest::TearDown();
    }
};

TEST_F(PluginPageRequestTest, PageIdRequestShowsThePagesOfTheProjectAndAnswersTheChosenId)
{
    tVorlaneProject* project = AddProjectWithPages(QStringLiteral("Requests"), {"A1", "B2", "C3"});
    ASSERT_NE(project, nullptr);
    EditorSettings().server = QStringLiteral("127.0.0.1");
    EditorSettings().user = QStringLiteral("root");
    EditorSettings().pass.clear();
    CurrentMediaFolder = testsupport::MakeTempFolder(QStringLiteral("pagerequest"));
    CurrentProjectId = project->id;
    int listed = -1;
    QString caption;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* pick = qobject_cast<TPageScriptPick*>(modal);
            ASSERT_NE(pick, nullptr);
            ASSERT_NE(pick->PageList(), nullptr);
            caption = pick->windowTitle();
            const QAbstractItemModel* model = pick->PageList()->Model();
            listed = model->rowCount();
            for (int row = 0; row < listed; ++row)
                if (model->index(row, 0).data().toString().contains(QStringLiteral("B2")))
                    pick->PageList()->ListView()->selectionModel()->select(
                        model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            pick->OKClick();
        },
        20000, "TPageScriptPick");
    // The command in mixed case is recognised; the variable keeps its own case.
    EXPECT_EQ(Answers("CALL", "PageX=GetPageID"), QStringList{"PageX=B2"});
    EXPECT_EQ(caption, "Page Selector");
    EXPECT_EQ(listed, 3);
}

}  // namespace
