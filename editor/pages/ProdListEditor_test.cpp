// The page list editor over a real project on a real server: the size report, the button rules,
// editing an approved page, sign-off mode, scanned codes, the search delay, the Delete key, new
// pages, and a page preview in the real player.
#include "editor/pages/ProdListEditor.h"

#include "core/controls/devices/SerialBarcode.h"
#include "core/model/items/DisplayItem.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/pagelist/PageListModel.h"
#include "editor/library/pagelist/VorlanePageListing.h"
#include "editor/library/select/EditingContext.h"
#include "editor/pages/PageDesignerLink.h"
#include "editor/pages/SignOff.h"
#include "editor/pages/layouts/LaySel.h"
#include "editor/pages/testdata/PagesDatabase.h"
#include "platform/settings/IniFile.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/win/MessageBus.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/ElsewhereFolder.h"
#include "testsupport/env/ProcessTable.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QTest>
#include <QToolButton>

namespace {

using testsupport::WaitUntil;

// Reads the process's name from Linux's proc file system. The kernel ends the name with a newline,
// hence the trim; a process that has gone by now cannot be opened and counts as no player.
bool IsPlayer(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Playnor";
}

// Sizes are binary and shown to three decimals. The third case is 1536 + 20 = 1556 MB, and 1556 /
// 1024 = 1.5195, shown as 1.520. The last case is one byte over its limit: the text rounds to
// 1.000 GB beside a maximum of 1 GB, but Exceeded must still be true, so the comparison cannot be
// made on the rounded figures.
TEST(ProjectSizeReportTest, LimitsOfAGigabyteOrMoreAreShownInGigabytes)
{
    constexpr qint64 MB = 1048576, GB = 1073741824;
    const struct {
        qint64 bytes;
        int limit;
        bool exceeded;
        const char* current;
        const char* maximum;
    } cases[] = {
        {3 * GB, 2048, true, "Current Size=3.000 GB", "Maximum Size=2 GB"},
        // 1536 MB is 1.5 GB, not 1: a project of 1.5 GB is within it.
        {3 * GB / 2, 1536, false, "Current Size=1.500 GB", "Maximum Size=1.5 GB"},
        {3 * GB / 2 + 20 * MB, 1536, true, "Current Size=1.520 GB", "Maximum Size=1.5 GB"},
        {600 * MB, 500, true, "Current Size=600.000 MB", "Maximum Size=500 MB"},
        {400 * MB, 500, false, "Current Size=400.000 MB", "Maximum Size=500 MB"},
        {1024 * MB + 1, 1024, true, "Current Size=1.000 GB", "Maximum Size=1 GB"},
    };
    for (const auto& c : cases) {
        const TProjectSizeReport report = ProjectSizeReport(c.bytes, c.limit);
        EXPECT_EQ(report.Exceeded, c.exceeded) << c.current;
        // The line break belongs to the search: it proves that nothing follows the unit on that
        // line.
        EXPECT_TRUE(report.Text.contains(QString::fromLatin1(c.current) + "\r\n")) << report.Text.toStdString();
        EXPECT_TRUE(report.Text.endsWith(QString::fromLatin1(c.maximum))) << report.Text.toStdString();
        // The warning's first line is expected for sizes within the limit too, so the text alone
        // says nothing about the outcome; a caller has to test Exceeded before showing it.
        EXPECT_TRUE(report.Text.startsWith("The project currently exceeds the maximum file size limit.\r\n"));
    }
}

// Gives each test a saved project "Lobby" with three pages and puts recorders in place of the
// designer and, unless realPreview is set, the player. A test changes the stored data and the
// flags it needs, calls Open, selects pages and runs commands, then compares what was recorded
// with what the database holds.
class ProdListEditorTest : public PagesDatabaseTest {
protected:
    void SetUp() override
    {
        PagesDatabaseTest::SetUp();
        // A failed ASSERT in the base's SetUp leaves only that function, so without this check the
        // set-up would go on with a server or session that never came up.
        if (HasFatalFailure())
            return;
        // The settings are shared by the whole process; starting from defaults keeps one test's
        // changes out of the next.
        EditorSettings() = tEditorSettings();
        project = AddProjectWithPages(QStringLiteral("Lobby"), {"Menu", "Sunrise", "XQ-7"});
        ASSERT_NE(project, nullptr);
        project->media = testsupport::MakeTempFolder(QStringLiteral("lobbymedia")) + QStringLiteral("/");
        project->guid = QStringLiteral("LOBBYGUID");
        ASSERT_TRUE(project->Save());
        SetPageDesignerOpener([this](const TPageDesignerRequest& request) {
            // Noted before designerEdit runs, so a new page is recorded with the empty ID it has
            // on opening, not the one the edit gives it.
            designed << request.Page->pageId;
            callerWindow = request.CallerWindow;
            // The designer asks its caller to step aside once it shows.
            win::SendMessage(request.CallerWindow, kHideCallerMessage, 0, 0);
            // Read straight after the message, so the editor must have hidden itself by the time
            // SendMessage returns. A later check would find it visible again, since it comes back
            // when the designer closes.
            callerHidden = editor && !editor->isVisible();
            if (designerEdit)
                designerEdit(*request.Page);
            return designerOk;
        });
    }
    // The order matters: the opener's lambda holds this fixture, so it goes first, and the editor
    // points at the user and session without owning them, so it must be gone before the base tears
    // down.
    void TearDown() override
    {
        SetPageDesignerOpener(nullptr);
        editor.reset();
        PagesDatabaseTest::TearDown();
    }
    // Hands the editor what it needs before show, which is when it loads its list. Direct changes
    // to the database therefore belong before this call. The ASSERT at the end leaves only this
    // helper; the calling test runs on.
    void Open(bool signOff)
    {
        editor = std::make_unique<TProdListEditor>();
        editor->User = user.get();
        editor->Session = session.get();
        editor->Project = project;
        editor->SignOffMode = signOff;
        // With realPreview the editor keeps its own PreviewPage, which starts the player and waits
        // for it; the flag has to be set before Open.
        if (!realPreview)
            editor->PreviewPage = [this](int pageId, const QString& media, bool second) {
                // One string for each preview, "id|media folder|mode", with the mode as 0 or 1.
                // The id is the page's number in the database, not its page ID.
                previews << QStringLiteral("%1|%2|%3").arg(pageId).arg(media).arg(second);
            };
        editor->resize(1000, 600);
        editor->show();
        ASSERT_EQ(editor->Prods()->Pages()->Count(), 3);
    }
    // Looks in the editor's loaded list, not in the database, and gives null for a page that is
    // not listed.
    tVorlaneProduct* Page(const QString& id) const
    {
        const int index = editor->Prods()->Pages()->IndexOfPageId(id);
        return index < 0 ? nullptr : editor->Prods()->Pages()->GetItem(index);
    }
    // Replaces the selection with these pages; an empty list leaves nothing selected. Rows come
    // from RowOf because a page's place in the view need not be its index in the page list. Each
    // ID must be listed, as the result of Page is passed on unchecked.
    void Select(const QStringList& ids)
    {
        TVorlanePageList* list = editor->Prods();
        QItemSelectionModel* selection = list->ListView()->selectionModel();
        selection->clearSelection();
        for (const QString& id : ids)
            selection->select(list->Model()->index(list->Model()->RowOf(Page(id)), 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Writes the approval straight into the table, past the editor's objects. In signedoff, 2 is
    // approved, 1 declined, and 0 is what an edited page goes back to.
    void Approve(const QString& id)
    {
        ASSERT_TRUE(Exec(QStringLiteral("update products set signedoff=2, signoffby=\"Ann\", "
                                        "signoffdate=\"2024-03-05 14:07:09\" where bar=\"%1\"").arg(id)));
    }
    // Reads the first match by page ID alone, whatever its project. No match gives an empty
    // string, so a missing page and an empty column look the same here.
    QString Stored(const QString& column, const QString& id)
    {
        return Column(QStringLiteral("select %1 from products where bar=\"%2\"").arg(column, id)).value(0);
    }

    tVorlaneProject* project = nullptr;
    std::unique_ptr<TProdListEditor> editor;
    QStringList designed;
    QStringList previews;
    bool designerOk = true;
    bool realPreview = false;
    bool callerHidden = false;
    win::HWND callerWindow = 0;
    // Stands for the user's work in the designer. It changes the editor's own page object in
    // memory; whether that reaches the database depends on designerOk.
    std::function<void(tVorlaneProduct&)> designerEdit;
};

// New and Edit go off with two or more pages, while copying the selection and Delete need at least
// one. The Copy button itself stays on throughout, because its menu also offers pages from another
// project, which needs no selection.
TEST_F(ProdListEditorTest, ButtonsFollowTheSelection)
{
    Open(false);
    const struct {
        QStringList selected;
        bool newOn, editOn, selectedCopyOn, deleteOn, previewOn;
    } cases[] = {
        {{}, true, false, false, false, true},
        {{"Menu"}, true, true, true, true, true},
        {{"Menu", "Sunrise"}, false, false, true, true, false},
        {{"Menu", "Sunrise", "XQ-7"}, false, false, true, true, false},
    };
    for (const auto& c : cases) {
        Select(c.selected);
        SCOPED_TRACE(c.selected.join(',').toStdString());
        EXPECT_EQ(editor->btNew->isEnabled(), c.newOn);
        EXPECT_EQ(editor->btEdit->isEnabled(), c.editOn);
        EXPECT_TRUE(editor->btCopy->isEnabled());
        EXPECT_EQ(editor->SelectedPage1->isEnabled(), c.selectedCopyOn);
        EXPECT_EQ(editor->btDelete->isEnabled(), c.deleteOn);
        EXPECT_EQ(editor->btPreview->isEnabled(), c.previewOn);
    }
    // The context menu's preview with two pages says what is missing.
    Select({"Menu", "Sunrise"});
    testsupport::MessageBoxAnswerer answers;
    // Called directly, as the button is disabled with two pages selected. The command can still be
    // reached another way, so it has to check the selection itself.
    editor->btPreviewClick();
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].text, "You need to select a page first.");
    EXPECT_TRUE(previews.isEmpty());
    EXPECT_EQ(editor->windowTitle(), "Page Selector for Project: Lobby");
    // In the list view every title shows whole, however long.
    editor->VM3Click(2);
    QAbstractItemView* view = editor->Prods()->ListView();
    for (int row = 0; row < editor->Prods()->Model()->rowCount(); ++row) {
        const QModelIndex index = editor->Prods()->Model()->index(row, 0);
        const QString text = index.data().toString();
        // The 16 pixels are room beyond the text's own width; a row narrower than that would cut
        // its title.
        EXPECT_GE(view->visualRect(index).width(), view->fontMetrics().horizontalAdvance(text) + 16) << text.toStdString();
    }
    testsupport::SaveScreenshot(editor.get(), QStringLiteral("PageListEditor"));
}

TEST_F(ProdListEditorTest, EditingAnApprovedPageAsksAndResetsItsSignOff)
{
    Approve(QStringLiteral("Menu"));
    Open(false);
    Select({"Menu"});
    {
        // Each answerer lives in its own block, so the count of questions starts afresh and this
        // Cancel cannot reach the second attempt.
        testsupport::MessageBoxAnswerer answers({platform::IDCANCEL});
        editor->btEditClick();
        ASSERT_EQ(answers.Asked().size(), 1);
        EXPECT_EQ(answers.Asked()[0].caption, "Warning");
        // The date follows the machine's locale, so the expected text is built rather than written
        // out; in English it reads "Tuesday 5 March 2024". The time appears just as it is stored.
        const QString expected = QStringLiteral("This page was signed off on ") +
                                 QLocale::system().toString(QDate(2024, 3, 5), QStringLiteral("dddd d MMMM yyyy")) +
                                 QStringLiteral(" of 14:07:09 by Ann\r\nIf you edit this page then it will no longer be "
                                                "marked as Signed Off.  Are you sure?");
        EXPECT_EQ(answers.Asked()[0].text, expected);
    }
    EXPECT_TRUE(designed.isEmpty());
    EXPECT_EQ(Stored("signedoff", "Menu"), "2");
    {
        testsupport::MessageBoxAnswerer answers({platform::IDOK});
        editor->btEditClick();
    }
    EXPECT_EQ(designed, QStringList{"Menu"});
    EXPECT_NE(callerWindow, 0u);
    EXPECT_TRUE(callerHidden) << "message 1316 hides the editor while the designer is up";
    // The window must be back and no longer busy once the designer has returned; one left hidden
    // would give the user no way on.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->pnlBusy->isVisible());
    EXPECT_EQ(Stored("signedoff", "Menu"), "0");
    EXPECT_TRUE(Trail("PAGES").contains("Page with ID \"Menu\" saved"));

    // A designer that is cancelled saves nothing.
    designerOk = false;
    designerEdit = [](tVorlaneProduct& page) { page.title = QStringLiteral("Changed"); };
    // Menu is still selected and its sign-off was reset above, so no question comes up this time.
    // The new title stays in memory only, and the table keeps the old one.
    editor->btEditClick();
    EXPECT_EQ(Stored("title", "Menu"), "Title Menu");
}

TEST_F(ProdListEditorTest, SignOffModePreviewsAndRecordsTheDecisionWithoutAsking)
{
    // The page is approved beforehand on purpose: outside sign-off mode this very state brings up
    // the warning, so its absence below shows that the mode suppresses it.
    Approve(QStringLiteral("Sunrise"));
    Open(true);
    EXPECT_FALSE(editor->btNew->isVisible());
    EXPECT_FALSE(editor->btDelete->isVisible());
    EXPECT_FALSE(editor->btCopy->isVisible());
    EXPECT_FALSE(editor->btPreview->isVisible());
    EXPECT_FALSE(editor->btnImportMedia->isVisible());
    EXPECT_EQ(editor->btEdit->text(), "Preview...");
    EXPECT_EQ(editor->HeaderCaption(), "Content Signing Manager");
    testsupport::SaveScreenshot(editor.get(), QStringLiteral("PageListEditorSignOff"));
    Select({"Sunrise"});
    testsupport::MessageBoxAnswerer answers;
    // Has to be set up before btEditClick, which does not return until the modal dialog is closed;
    // the callback works the dialog from inside that call.
    testsupport::WhenModalOpens(
        [](QWidget* modal) {
            auto* dialog = static_cast<TSignme*>(modal);
            // Index 1 is the declining choice: it is stored as 1 and written to the trail as
            // "Declined".
            dialog->Mode->setCurrentIndex(1);
            dialog->NotesBox->setPlainText(QStringLiteral("Wrong price"));
            dialog->btnOK->click();
        },
        10000, "TSignme");
    editor->btEditClick();
    EXPECT_TRUE(answers.Asked().isEmpty()) << "no question in sign-off mode";
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0], QStringLiteral("%1|%2|1").arg(Page("Sunrise")->id).arg(project->media));
    EXPECT_TRUE(designed.isEmpty());
    EXPECT_EQ(Stored("signedoff", "Sunrise"), "1");
    EXPECT_EQ(Stored("info", "Sunrise"), "Wrong price");
    EXPECT_EQ(Trail("SIGNOFF"),
              QStringList{"Page \"Sunrise\" sign off state changed to \"Declined\" in project \"Lobby\""});

    // The Delete key does nothing here.
    QTest::keyClick(editor.get(), Qt::Key_Delete);
    EXPECT_TRUE(answers.Asked().isEmpty());
    EXPECT_EQ(editor->Prods()->Pages()->Count(), 3);
}

// Someone else saves the page while it is in the designer: OK asks before it overwrites that
// save; No keeps the designer (here: the person then cancels) and the other save stands.
TEST_F(ProdListEditorTest, EditingAPageSavedElsewhereSinceItOpenedAsksFirst)
{
    Open(false);
    // Each round writes the other person's save afresh, so the second does not depend on what the
    // first left in the table.
    for (const int answer : {platform::IDNO, platform::IDYES}) {
        SCOPED_TRACE(answer == platform::IDYES ? "overwrite" : "keep theirs");
        // Last saved a while ago, so that a save now tells from it by its date.
        ASSERT_TRUE(Exec(QStringLiteral("update products set editdate=\"2020-01-02 03:04:05\" where bar=\"Menu\"")));
        bool savedInDesigner = true;
        // Replaces the fixture's opener for the rest of the test. The save has to fall between
        // opening the page and pressing OK, and only code running inside the designer call can
        // place it there.
        SetPageDesignerOpener([&](const TPageDesignerRequest& request) {
            // The other person's copy: a second object for the same row, loaded by number and
            // taken out of the session that the editor shares.
            tVorlaneProduct theirs(session.get());
            session->UnregisterObject(&theirs);
            EXPECT_TRUE(theirs.Load(request.Page->id));
            theirs.title = QStringLiteral("Theirs");
            EXPECT_TRUE(theirs.Save(true, true));
            request.Page->title = QStringLiteral("Mine");
            // OK: the designer saves before it closes, and stays open when that is refused.
            savedInDesigner = request.Save(nullptr);
            // A refused save counts as a cancelled designer, so after No the editor must not save
            // the page by itself either.
            return savedInDesigner;
        });
        testsupport::MessageBoxAnswerer answers({answer});
        Select({"Menu"});
        editor->btEditClick();
        ASSERT_EQ(answers.Asked().size(), 1);
        EXPECT_EQ(answers.Asked()[0].caption, "Page Changed");
        EXPECT_EQ(savedInDesigner, answer == platform::IDYES);
        EXPECT_EQ(Stored("title", "Menu"), answer == platform::IDYES ? "Mine" : "Theirs");
    }
}

TEST_F(ProdListEditorTest, DeleteKeyAsksAndDeletesTheSelectedPages)
{
    Open(false);
    Select({"Menu", "XQ-7"});
    testsupport::MessageBoxAnswerer answers({platform::IDOK});
    // The key goes to the form, not to the list. One question covers the whole selection, while
    // the trail gets an entry for each page.
    QTest::keyClick(editor.get(), Qt::Key_Delete);
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].text, "Delete selected pages? Are you sure?");
    EXPECT_EQ(Column(QStringLiteral("select bar from products where project=%1").arg(project->id)), QStringList{"Sunrise"});
    EXPECT_EQ(Trail("PAGES"), (QStringList{"Page with ID \"Menu\" deleted", "Page with ID \"XQ-7\" deleted"}));
}

TEST_F(ProdListEditorTest, AScannedCodeOpensItsPageInAnyLetterCase)
{
    tSerialBarcodeReader reader;
    Open(false);
    // Set after Open, so the editor sees the reader only from the first scan on.
    editor->BarcodeReader = &reader;
    testsupport::MessageBoxAnswerer answers;
    editor->BarcodeScanned(QStringLiteral("xq-7"));
    // The code was scanned in lower case, but the page found carries its stored spelling.
    EXPECT_EQ(designed, QStringList{"XQ-7"});
    EXPECT_TRUE(answers.Asked().isEmpty());
    editor->BarcodeScanned(QStringLiteral("nothing"));
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].text, "The page you were looking for could not be found.");
    // The reader must be receiving again after a page was edited and after a code that was not
    // found; otherwise the next scan would be lost.
    EXPECT_TRUE(reader.Enabled());
    // The reader is local to this test and dies before TearDown destroys the editor, which must
    // not be left pointing at it.
    editor->BarcodeReader = nullptr;
}

TEST_F(ProdListEditorTest, SearchFiltersOnlyAfterTypingRests)
{
    Open(false);
    QElapsedTimer clock;
    clock.start();
    qint64 typed = 0;  // when the last character arrived
    // The delay counts from the last character, so its arrival is noted here by the test itself
    // rather than taken from when keyClicks returns.
    const QMetaObject::Connection noted =
        QObject::connect(editor->txtSearch, &QLineEdit::textChanged, [&] { typed = clock.elapsed(); });
    // The lambda refers to locals of this test, while the search box lives until TearDown. The
    // guard disconnects it on every way out, including a failed ASSERT.
    const auto forget = qScopeGuard([&] { QObject::disconnect(noted); });
    QTest::keyClicks(editor->txtSearch, QStringLiteral("sun"));
    // Half of the 600 ms delay. If a busy machine stretches the wait to 700 ms, say, the filter
    // may rightly have run, and the check below is skipped instead of failing.
    QTest::qWait(300);
    // Later than 600 ms is possible on a busy machine; earlier never.
    if (clock.elapsed() - typed < 600) {
        EXPECT_EQ(editor->Prods()->Model()->rowCount(), 3);
    }
    ASSERT_TRUE(WaitUntil([&] { return editor->Prods()->Model()->rowCount() == 1; }, 10000));
    EXPECT_GE(clock.elapsed() - typed, 600);
    EXPECT_EQ(editor->Prods()->Filter(), "sun");
}

TEST_F(ProdListEditorTest, NewPagesStartBlankOrAreDroppedWithoutTheDesigner)
{
    Open(false);
    // Gives the page its ID as the user would in the designer; the checks below find the stored
    // page by it.
    designerEdit = [](tVorlaneProduct& page) { page.pageId = QStringLiteral("NEWPAGE"); };
    QSize pageSize;
    // Cancelling the template selector does not give up the new page: in this use its Cancel
    // button reads "Start Blank" and leads on to the designer with an empty page.
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* selector = static_cast<TLaySel*>(modal);
            EXPECT_EQ(selector->btnCancel->text(), "&Start Blank");
            EXPECT_EQ(selector->windowTitle(), "Select a template to start from");
            pageSize = QSize(selector->PageWidth, selector->PageHeight);
            selector->btnCancel->click();
        },
        10000, "TLaySel");
    editor->btNewClick();
    EXPECT_EQ(pageSize, QSize(1024, 768)) << "a project without a size takes the default";
    EXPECT_EQ(designed, QStringList{QString()}) << "a new page has no page ID yet";
    EXPECT_EQ(Stored("title", "NEWPAGE"), "Unnamed Page");
    EXPECT_EQ(editor->Prods()->Pages()->Count(), 4);
    EXPECT_TRUE(Trail("PAGES").contains("Page with ID \"NEWPAGE\" created"));

    // A designer that does not close with OK makes nothing.
    SetPageDesignerOpener([](const TPageDesignerRequest&) { return false; });
    testsupport::MessageBoxAnswerer answers;
    // The selector still comes first, so it has to be answered here too; the page is given up only
    // at the designer.
    testsupport::WhenModalOpens([](QWidget* modal) { static_cast<TLaySel*>(modal)->btnCancel->click(); }, 10000, "TLaySel");
    editor->btNewClick();
    EXPECT_TRUE(answers.Asked().isEmpty());
    EXPECT_EQ(editor->Prods()->Pages()->Count(), 4);
}

// The page preview starts the real player in its first preview mode on that page.
// A project stored relative, as the demo's: the editor, started elsewhere, gives the media
// selector, the plug-ins and the previews the folders of the program folder.
TEST_F(ProdListEditorTest, TheProjectsFoldersAreTakenFromTheProgramFolder)
{
    // Lets the test run away from the program folder. A relative path resolved against the working
    // directory would leave its files here, which is why the folder must be empty at the end.
    testsupport::tElsewhereFolder elsewhere;
    // Stored relative and with backslashes; the editor has to turn "lobby\media\" into the program
    // folder followed by "lobby/media/".
    project->media = QStringLiteral("lobby\\media\\");
    project->scripts = QStringLiteral("lobby\\scripts\\");
    project->helpers = QStringLiteral("lobby\\helpers\\");
    ASSERT_TRUE(project->Save());
    const QString lobby = platform::ExeFolder() + QStringLiteral("lobby/");
    Open(false);
    EXPECT_EQ(CurrentMediaFolder, lobby + QStringLiteral("media/"));
    EXPECT_EQ(CurrentScriptsFolder, lobby + QStringLiteral("scripts/"));
    EXPECT_EQ(CurrentHelpersFolder, lobby + QStringLiteral("helpers/"));
    EXPECT_EQ(CurrentProjectGuid, QStringLiteral("LOBBYGUID"));
    Select({"Sunrise"});
    editor->btPreviewClick();
    ASSERT_EQ(previews.size(), 1);
    // Field 1, counted from 0, is the media folder of the recorded "id|media|mode".
    EXPECT_EQ(previews.first().section(u'|', 1, 1), lobby + QStringLiteral("media/"));
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
}

// "Import Media..." brings files into the project's media folder (stored relative) as the
// designer's drop does: a file of the same bytes is already imported, a different file of the
// name is replaced only on a yes, and the warning comes only when a file is not there.
TEST_F(ProdListEditorTest, ImportMediaAsksBeforeReplacingAndCountsAFileAlreadyThere)
{
    testsupport::tElsewhereFolder elsewhere;
    project->media = QStringLiteral("lobby\\media\\");
    ASSERT_TRUE(project->Save());
    const QString media = platform::ExeFolder() + QStringLiteral("lobby/media/");
    const QString source = testsupport::MakeTempFolder(QStringLiteral("import")) + u'/';
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    // A missing file reads as "(none)", so it cannot be mistaken for an empty one.
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    // Three situations: new.png is not in the project yet, same.png is there with equal bytes, and
    // other.png is there with different ones.
    ASSERT_TRUE(write(source + "new.png", "new") && write(source + "same.png", "same") &&
                write(source + "other.png", "theirs") && write(media + "same.png", "same") && write(media + "other.png", "ours"));
    Open(false);
    // No has to come first: it leaves "ours" in place, so the second round still finds a
    // difference to ask about. After a Yes both files would be equal and no question would come.
    const struct {
        int answer;                // to the question about other.png
        const char* otherAfter;
        QStringList warnings;
    } cases[] = {
        {platform::IDNO, "ours", {"Not all media was imported."}},
        {platform::IDYES, "theirs", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Taken away so that each round imports it anew; in the first round there is nothing to
        // remove, which does no harm.
        QFile::remove(media + "new.png");
        // The first answer goes to the question about replacing, the second to the warning. After
        // a Yes there is no warning, and the second stays unused.
        testsupport::MessageBoxAnswerer boxes({c.answer, platform::IDOK});
        editor->ImportMedia({source + "new.png", source + "same.png", source + "other.png"});
        QStringList questions, warnings;
        for (const auto& box : boxes.Asked())
            (box.caption == "Replace Media File" ? questions : warnings) << box.text;
        ASSERT_EQ(questions.size(), 1) << "asked once, about the different file only";
        EXPECT_TRUE(questions.first().contains("\"other.png\"")) << questions.first().toStdString();
        // The refused other.png alone causes the warning; same.png was not copied but counts as
        // imported.
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(read(media + "new.png"), "new");
        EXPECT_EQ(read(media + "same.png"), "same");
        EXPECT_EQ(read(media + "other.png"), c.otherAfter);
    }

    // The command itself: the file dialog's choice lands in the project's media folder.
    ASSERT_TRUE(write(source + "picked.png", "picked"));
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            // This works only with Qt's own file dialog, which is a widget the test can reach. The
            // ASSERT below leaves just the callback, not the test.
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(source);
            dialog->selectFile(source + "picked.png");
            // QFileDialog keeps accept protected, so it is called through QDialog, where it is
            // public; being virtual, it still runs the file dialog's version.
            static_cast<QDialog*>(dialog)->accept();  // as its Import button does
        },
        10000, "QFileDialog");
    testsupport::MessageBoxAnswerer none;
    editor->btnImportMediaClick();
    EXPECT_EQ(read(media + "picked.png"), "picked");
    EXPECT_TRUE(none.Asked().isEmpty());
    EXPECT_TRUE(Trail("PAGES").contains(QStringLiteral("Media imported into project")));
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
}

TEST_F(ProdListEditorTest, PreviewStartsThePlayerOnThePage)
{
    const QString home = platform::ExeFolder();
    // Making a link fails when the name is taken, so one left by an earlier run is removed first.
    QFile::remove(home + QStringLiteral("Playnor"));
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Playnor"), home + QStringLiteral("Playnor")));
    platform::IniFile ini(home + QStringLiteral("vorlane.ini"));
    // The player is a process of its own and gets nothing from the test's objects; this entry
    // points it at the test's server.
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("mysqlserver"), QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("logginglevel"), QStringLiteral("3"));
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("DisableAero"), QStringLiteral("0"));
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("MaxInstances"), QStringLiteral("100"));
    {
        // A page with a text the player logs when it starts the page.
        tVorlaneProduct page(session.get());
        session->UnregisterObject(&page);
        page.project = project->id;
        ASSERT_TRUE(page.LoadByBarcode(QStringLiteral("Sunrise")));
        page.width = 640;
        page.height = 480;
        page.time = 60;
        auto text = std::make_unique<tDisplayItem>();
        text->SetItemType(itText);
        text->SetFileName(QStringLiteral("TEXT:\"Arial\",40,b,16777215:PREVIEWED-SUNRISE"));
        text->x = text->y = 20;
        text->w = 400;
        text->h = 80;
        text->depth = 1;
        page.AddItem(std::move(text));
        // Saved before Open, since the player reads the page from the database and not from this
        // object.
        ASSERT_TRUE(page.Save());
    }
    realPreview = true;
    Open(false);
    Select({"Sunrise"});
    // Joins all log files and reads them again on each call, as the player goes on writing while
    // the test watches.
    const auto logText = [&] {
        QString all;
        for (const QString& name : QDir(home + QStringLiteral("logs")).entryList(QDir::Files)) {
            QFile f(home + QStringLiteral("logs/") + name);
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    };
    // Once the page plays, the player is closed, as the user would close the preview.
    bool played = false;
    // btPreviewClick does not return while the player runs, so a timer has to do the watching,
    // driven by the events handled during that wait.
    QTimer watch;
    watch.setInterval(100);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Stays true once set. The code 715 and the page's text must stand on the same log line,
        // so the text appearing elsewhere in the log is not taken for playing.
        played = played || logText().contains(QRegularExpression(QStringLiteral("\\|715\\|[^\\n]*PREVIEWED-SUNRISE")));
        // After a minute the player is closed even if the page never played. The preview then
        // returns and the test fails with the log shown, instead of hanging.
        if (!played && clock.elapsed() < 60000)
            return;
        // Ends only players that this process started and that still run, leaving those of other
        // test runs alone. The timer repeats this until the preview returns.
        for (const auto& [pid, times] : testsupport::ReadProcessTable())
            if (times.parent == QCoreApplication::applicationPid() && !times.ended && IsPlayer(pid))
                platform::TerminateProcess(pid);
    });
    watch.start();
    editor->btPreviewClick();
    watch.stop();
    EXPECT_TRUE(played) << logText().toStdString();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(Trail("PAGES").contains(QStringLiteral("Page ID Sunrise was previewd from project Lobby")));
}

}  // namespace
