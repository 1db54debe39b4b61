// The project editor on a real database, driven offscreen: loading and saving the fields, the size
// limit kept as stored, choices that grey their controls, the reserved name, the page and script
// picker, helpers, the integrity checker, and a helper in another process asking for the project.
#include "editor/library/project/ProjED.h"

#include "core/model/records/UserSettings.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/ModelDatabase.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/pagelist/ChoosePageScript.h"
#include "editor/library/pagelist/PageListModel.h"
#include "editor/library/pagelist/VorlanePageListing.h"
#include "editor/library/project/ProjectHelpers.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/gui/SystemColors.h"
#include "testsupport/screen/Contrast.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/ElsewhereFolder.h"
#include <QApplication>
#include <QFileDialog>
#include "testsupport/env/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>

namespace {

// Each test drives one dialog over one project. The session comes from the base fixture and owns
// the projects, so tests keep plain pointers to them. The editor is a local of the test body and
// holds the project by plain pointer too, so it is destroyed before the fixture and the session
// under it.
class ProjectEditorTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        // GoogleTest calls only the most derived SetUp, so without this call the base fixture's
        // preparation would not run.
        ModelDatabaseTest::SetUp();
        EditorSettings().server = QStringLiteral("127.0.0.1");
        EditorSettings().user = QStringLiteral("root");
        EditorSettings().pass.clear();
        // These defaults differ from the 800 by 600 that NewProject gives, so a test can tell
        // whether a control shows the project's own size or the default one.
        EditorSettings().DefaultWidth = 1280;
        EditorSettings().DefaultHeight = 720;
    }
    // Gives an unsaved project with an id of 0. A test that needs a stored row, or an id for pages
    // to point to, calls Save itself.
    tVorlaneProject* NewProject(const QString& name)
    {
        auto* project = new tVorlaneProject(session.get());  // owned by the session
        project->name = name;
        // Both sides are above zero so that the dialog does not put the defaults in their place
        // when it opens. The missing-size test sets one of them back to 0 to bring that about.
        project->productwidth = 800;
        project->productheight = 600;
        project->transtime = 500;
        project->pagenotfoundtime = 10;
        project->stilltheretime = 20;
        return project;
    }
    // Shows the editor on the project (non-modal, as the tests drive it directly).
    std::unique_ptr<TProjectEditor> Open(tVorlaneProject* project, tUserSettings* user = nullptr)
    {
        auto editor = std::make_unique<TProjectEditor>();
        // The project and user must be set before show, because the first showing is what fills
        // the controls from them.
        editor->SetProject(project);
        editor->SetUser(user);
        editor->show();
        return editor;
    }
    static QString ProjEdBase(const QWidget* w)
    {
        // Base is the palette role that edit and spin boxes paint behind their text, so it tells a
        // greyed box from a normal one.
        return w->palette().color(QPalette::Base).name();
    }
    static QString ProjEdColourName(platform::TColor c)
    {
        // A system colour such as clWindow is first resolved to real channel values. Red lies in
        // the lowest byte: 0x112233 gives red 0x33, green 0x22 and blue 0x11, so the name is
        // "#332211", in the form QColor::name gives for the palette colour it is compared with.
        const uint32_t rgb = platform::ColorToRGB(c);
        return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)).name();
    }
};

// Puts a stub program where the editor will look for a helper or checker, and gives back that
// path. A failed copy marks the test as failed but does not stop it.
QString ProjEdCopyStub(const char* stub, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy refuses to replace an existing file, so a program left by an earlier case has to
    // go first.
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(QString::fromUtf8(stub), target)) << target.toStdString();
    // The copy takes over the stub's permissions, among them the right to execute, without which
    // the editor could not start it.
    QFile::setPermissions(target, QFile::permissions(QString::fromUtf8(stub)));
    return target;
}

// The lines a stub program noted when it ran, once it has.
QStringList ProjEdRan(const QString& program, int timeoutMs = 10000)
{
    // The notes lie beside the program, so ".../ticker" leaves ".../ticker.ran". The wait keeps
    // the event loop running. A program that did not run within the time and a file that cannot be
    // opened both give an empty list.
    const QString ran = program + ".ran";
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(ran); }, timeoutMs))
        return {};
    QFile file(ran);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // A closing newline leaves one empty piece at the end: "a\n\nb\n" splits into "a", "", "b" and
    // "". Just that last piece is dropped, so an empty argument in the middle still counts as a
    // line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The folder the file chooser behind button opens in, clicked where a user clicks it; the
// chooser is cancelled.
QString FolderTheChooserOpensIn(QPushButton* button)
{
    QString opened;
    // The callback must be in place before the click, because the chooser is modal and runs inside
    // the handling of that click. By the time the click returns, the callback has noted the folder
    // and closed the chooser.
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            // The plain cast relies on the class name "QFileDialog" passed along with this
            // callback.
            auto* chooser = static_cast<QFileDialog*>(modal);
            // Cleaned and absolute, the folder has no trailing slash and no ".." parts, so it can
            // be compared as text with the paths the tests build.
            opened = QDir::cleanPath(chooser->directory().absolutePath());
            chooser->reject();
        },
        10000, "QFileDialog");
    // Pending show and layout events are handled first, so that the button has its final place
    // when its position is worked out.
    QApplication::processEvents();
    QWidget* window = button->window();
    // The click goes to the window at the button's centre, not to the button itself, so it lands
    // on whatever lies there. The button's tab must therefore be the current one. A 24 by 20
    // button at (300, 100) has its centre at (11, 9) and is clicked at (311, 109).
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, button->mapTo(window, button->rect().center()));
    return opened;
}

}  // namespace

// Follows the fields both ways: from a saved project into the controls, then from changed controls
// back into the same object. The second half reads the object without pressing OK, which shows
// that edits do not wait for it.
TEST_F(ProjectEditorTest, OpensWithTheStoredFieldsAndCopiesEditsIntoTheProject)
{
    tVorlaneProject* project = NewProject("Shop Window");
    project->media = "/srv/media/";
    project->helpers = "/srv/helpers/";
    project->scripts = "/srv/scripts/";
    project->startmode = 4;  // shown modulo 3
    project->startstr = "intro.png";
    project->nopagemode = 1;
    project->nopagestr = "HOME";
    project->stilltheremode = 0;
    project->stilltherestr = "still.png";
    project->scansound = "beep.wav";
    project->scansoundalways = true;
    project->notes = "line one\nline two";
    project->iconfile = "icon.png";
    ASSERT_TRUE(project->Save());
    auto editor = Open(project);
    EXPECT_EQ(editor->windowTitle(), "Project Editor: Shop Window");
    EXPECT_EQ(editor->HeaderCaption(), "Project Settings");
    EXPECT_EQ(editor->Pages->currentIndex(), 0);
    EXPECT_EQ(editor->txtName->text(), "Shop Window");
    // The stored start mode 4 shows as choice 1, since 4 modulo 3 is 1. The page-not-found mode of
    // 1 is already in range and shows unchanged.
    EXPECT_EQ(editor->cboStartup->currentIndex(), 1);
    EXPECT_EQ(editor->cboNoPage->currentIndex(), 1);
    EXPECT_EQ(editor->txtStartup->text(), "intro.png");
    EXPECT_EQ(editor->memNotes->toPlainText(), "line one\nline two");
    EXPECT_TRUE(editor->chkScanAlways->isChecked());
    EXPECT_EQ(editor->spnWidth->value(), 800);
    // With the limit off no measurement is started by the showing, so the label keeps its first
    // text. The measuring test waits for this same text to change.
    EXPECT_EQ(editor->lblCurrentSize->text(), "N/A");
    EXPECT_FALSE(editor->spnMaxSize->isEnabled()) << "the size limit is off";
    EXPECT_EQ(project->startmode, 1) << "the copy after loading takes what the choice shows";

    editor->MRoot->setText("/other/media/");
    editor->txtName->setText("Renamed");
    editor->cboStillThere->setCurrentIndex(2);
    editor->spnTransTime->setValue(2500);
    // Setting the value from code does not emit editingFinished, which a user causes by pressing
    // Enter or leaving the box, so the test emits it before reading the project.
    emit editor->spnTransTime->editingFinished();
    editor->chkScanAlways->setChecked(false);
    EXPECT_EQ(project->media, "/other/media/");
    EXPECT_EQ(project->name, "Renamed");
    EXPECT_EQ(project->stilltheremode, 2);
    EXPECT_EQ(project->transtime, 2500);
    EXPECT_FALSE(project->scansoundalways);

    // The screenshots of each tab, to look at.
    for (int tab = 0; tab < editor->Pages->count(); ++tab) {
        editor->Pages->setCurrentIndex(tab);
        // An empty answer means that no picture was written, which fails the test.
        EXPECT_FALSE(testsupport::SaveScreenshot(editor.get(), QStringLiteral("project_editor_tab%1").arg(tab)).isEmpty());
    }
}

// One missing side is enough to replace both: 0 by 600 and 1024 by 0 each become 1280 by 720, and
// the good side is not kept.
TEST_F(ProjectEditorTest, MissingScreenSizeTakesTheDefaultsAndIsSavedAtOnce)
{
    struct Case {
        int width, height;
        bool stored;
    };
    // The first two projects have a row before the dialog opens and the third has none, which
    // separates a corrected project that is stored at once from a new one that is corrected in
    // memory only.
    for (const Case& c : {Case{0, 600, true}, Case{1024, 0, true}, Case{0, 600, false}}) {
        tVorlaneProject* project = NewProject("Sized");
        project->productwidth = c.width;
        project->productheight = c.height;
        if (c.stored) {
            ASSERT_TRUE(project->Save());
        }
        auto editor = Open(project);
        EXPECT_EQ(editor->spnWidth->value(), 1280);
        EXPECT_EQ(editor->spnHeight->value(), 720);
        EXPECT_EQ(project->productwidth, 1280);
        EXPECT_EQ(project->productheight, 720);
        if (c.stored) {
            // The row is read from the database while the dialog is still open and OK has not been
            // pressed, so the new size can only have been saved by the opening. The query joins
            // both numbers into one text, "1280x720".
            EXPECT_EQ(Column(QStringLiteral("select productwidth || 'x' || productheight from projects where id=%1")
                                 .arg(project->id)),
                      QStringList{"1280x720"})
                << c.width << "x" << c.height;
        } else {
            EXPECT_EQ(project->id, 0) << "a new project is not saved by the dialog";
        }
    }
}

// Opening and pressing OK must not alter the limit, although the dialog may show it in another
// unit than the megabytes it is stored in.
TEST_F(ProjectEditorTest, SizeLimitIsKeptAsStoredWhenUntouched)
{
    struct Case {
        int stored;
        int shown;
        int unit;  // 0 megabytes, 1 gigabytes
    };
    testsupport::MessageBoxAnswerer answers;
    // A limit goes over to gigabytes only when it is a whole number of them: 2048 / 1024 is 2 and
    // 1024 / 1024 is 1. 1536 would be one and a half, so it stays in megabytes, as does 500. Zero
    // also divides evenly but is shown in megabytes.
    for (const Case& c : {Case{500, 500, 0}, Case{1536, 1536, 0}, Case{2048, 2, 1}, Case{1024, 1, 1}, Case{0, 0, 0}}) {
        tVorlaneProject* project = NewProject("Limited");
        project->projectsize = c.stored;
        ASSERT_TRUE(project->Save());
        auto editor = Open(project);
        EXPECT_EQ(editor->spnMaxSize->value(), c.shown) << c.stored;
        EXPECT_EQ(editor->cboSizeUnit->currentIndex(), c.unit) << c.stored;
        editor->btnOKClick();
        // The dialog was shown without a modal loop, so its outcome is read from result() after OK
        // has closed it.
        EXPECT_EQ(editor->result(), mrOk);
        EXPECT_EQ(project->projectsize, c.stored);
    }
    // A change is taken in megabytes, whatever unit it is typed in; a huge number of gigabytes
    // keeps to the largest size the column holds.
    tVorlaneProject* project = NewProject("Changed");
    auto editor = Open(project);
    // The number is typed while the unit is still megabytes, and the change of unit then turns it
    // into 3 * 1024 = 3072.
    editor->spnMaxSize->setValue(3);
    editor->cboSizeUnit->setCurrentIndex(1);
    EXPECT_EQ(project->projectsize, 3072);
    // The unit is still gigabytes, so the product would be 2199023254528 megabytes, far beyond a
    // 32-bit integer. The project gets the largest such integer, 2147483647, not a wrapped value.
    editor->spnMaxSize->setValue(2147483647);
    EXPECT_EQ(project->projectsize, 2147483647);
}

TEST_F(ProjectEditorTest, SizeIsMeasuredAndAWarningGivenOverTheLimit)
{
    // The media folder is stored with its closing slash, and the page names its picture relative
    // to it.
    const QString media = testsupport::MakeTempFolder("sizemedia") + "/";
    {
        QFile big(media + "big.jpg");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 3 * 1048576 / 2 is 1572864 bytes, which the label shows as "1.500 Megabytes". The inner
        // block closes the file, so all its bytes are on disk before anything is measured.
        big.write(QByteArray(3 * 1048576 / 2, 'x'));  // 1.5 MB
    }
    tVorlaneProject* project = NewProject("Measured");
    project->media = media;
    project->checkprojectsize = true;
    project->projectsize = 1;
    ASSERT_TRUE(project->Save());
    tVorlaneProduct page(session.get());
    // The project has to be saved before this, since its id is what ties the page to it.
    page.project = project->id;
    page.pageId = "BIG";
    page.background = "big.jpg";
    ASSERT_TRUE(page.Save());

    // The answerer is made before the editor because the warning comes from the timer, during the
    // wait below. A modal box with nobody to answer it would hold up the test.
    testsupport::MessageBoxAnswerer answers;
    auto editor = Open(project);
    EXPECT_TRUE(editor->SizeTimer->isActive()) << "the limit is on: measured shortly after showing";
    // The wait runs the event loop, which the size timer needs in order to fire at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->lblCurrentSize->text() != "N/A"; }, 10000));
    EXPECT_EQ(editor->lblCurrentSize->text(), "1.500 Megabytes");
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].text,
              "The project currently exceeds the maximum file size limit.\r\n"
              "Please remove some files from the media folder to avoid storage\r\n"
              "problems on the players.\r\n\r\nCurrent Size=1.500 MB\r\nMaximum Size=1 MB");
    // Within the limit no warning; OK measures again and closes either way.
    editor->spnMaxSize->setValue(2);
    // 1.5 MB fits within 2 MB, so the answer is true and no box is shown.
    EXPECT_TRUE(editor->ShowProjectSize());
    editor->spnMaxSize->setValue(1);
    editor->btnOKClick();
    EXPECT_EQ(editor->result(), mrOk);
    // One warning came from the timer and one from OK with the limit back at 1 MB. A total of two
    // also proves that the measurement at 2 MB asked nothing.
    EXPECT_EQ(answers.Asked().size(), 2);
}

// Sets up both states side by side: choice 2 switches the page-not-found controls off, while
// choice 1 leaves the still-there controls on. Nothing is touched before the first checks, so the
// greying must come from the loading itself.
TEST_F(ProjectEditorTest, DisabledChoiceGreysItsControlsFromTheStart)
{
    tVorlaneProject* project = NewProject("Greys");
    project->nopagemode = 2;
    project->stilltheremode = 1;
    auto editor = Open(project);
    const QString window = ProjEdColourName(platform::clWindow), face = ProjEdColourName(platform::clBtnFace);
    // The casts give the list one element type, which a range loop over a braced list of different
    // widget classes needs.
    for (QWidget* w : {static_cast<QWidget*>(editor->txtNoPage), static_cast<QWidget*>(editor->btnNoPage),
                       static_cast<QWidget*>(editor->lblNoPageTime), static_cast<QWidget*>(editor->spnNoPageTime),
                       static_cast<QWidget*>(editor->lblNoPageSecs)})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    // Being disabled is not enough: the ground must change as well, from the window colour to the
    // button face colour.
    EXPECT_EQ(ProjEdBase(editor->txtNoPage), face);
    EXPECT_EQ(ProjEdBase(editor->spnNoPageTime), face);
    EXPECT_TRUE(editor->txtStillThere->isEnabled());
    EXPECT_TRUE(editor->spnStillThereTime->isEnabled());
    EXPECT_EQ(ProjEdBase(editor->txtStillThere), window);
    editor->Pages->setCurrentIndex(2);
    testsupport::SaveScreenshot(editor.get(), "project_editor_disabled_choice");

    // Going back to choice 0 must undo both the disabling and the colour, and store the new mode
    // in the project.
    editor->cboNoPage->setCurrentIndex(0);
    EXPECT_TRUE(editor->txtNoPage->isEnabled());
    EXPECT_TRUE(editor->lblNoPageSecs->isEnabled());
    EXPECT_EQ(ProjEdBase(editor->txtNoPage), window);
    EXPECT_EQ(project->nopagemode, 0);
}

// The reserved name is compared as a whole, without regard to case or outer spaces: "  default
// PROJECT " is refused, while "Default Projects" and "My Default Project" pass.
TEST_F(ProjectEditorTest, ReservedNameIsRefusedUnlessTheNameCannotBeEdited)
{
    struct Case {
        const char* name;
        bool refused;
    };
    for (const Case& c : {Case{"Default Project", true}, Case{"  default PROJECT ", true}, Case{"Default Projects", false},
                          Case{"My Default Project", false}}) {
        // A new answerer for each name starts its record empty, so the count below belongs to this
        // case alone.
        testsupport::MessageBoxAnswerer answers;
        tVorlaneProject* project = NewProject("Any");
        auto editor = Open(project);
        editor->txtName->setText(QString::fromUtf8(c.name));
        // A real click is used here, so the button's connection to its handler is tested too. A
        // refused name leaves the dialog open with OK still usable, so that the user can correct
        // it.
        QTest::mouseClick(editor->btnOK, Qt::LeftButton);
        EXPECT_EQ(editor->isVisible(), c.refused) << c.name;
        EXPECT_TRUE(editor->btnOK->isEnabled());
        ASSERT_EQ(answers.Asked().size(), c.refused ? 1 : 0) << c.name;
        if (c.refused) {
            EXPECT_EQ(answers.Asked()[0].text, "Error: The \"Default Project\" name is reserved internally.");
            EXPECT_EQ(answers.Asked()[0].caption, "Error");
        }
    }
    // The built-in project keeps its name and is never refused for it.
    testsupport::MessageBoxAnswerer answers;
    tVorlaneProject* builtIn = NewProject("Default Project");
    builtIn->guid = "0-0-0-0-0-0-0-0-0-0-0-0-0";
    auto editor = Open(builtIn);
    // The disabled name box is what sets this project apart: OK then accepts the very name that
    // was refused above, without a message.
    EXPECT_FALSE(editor->txtName->isEnabled());
    editor->btnOKClick();
    EXPECT_EQ(editor->result(), mrOk);
    EXPECT_TRUE(answers.Asked().isEmpty());
}

TEST_F(ProjectEditorTest, PickerOpensInPageOrScriptModeByTheChoice)
{
    const QString scripts = testsupport::MakeTempFolder("pickscripts") + "/";
    // An empty file is enough, since the picker lists scripts by file name. Opening and closing it
    // creates it.
    QFile script(scripts + "loop.vls");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    tVorlaneProject* project = NewProject("Picks");
    project->scripts = scripts;
    ASSERT_TRUE(project->Save());
    tVorlaneProduct page(session.get());
    page.project = project->id;
    page.pageId = "WELCOME";
    page.title = "Welcome";
    ASSERT_TRUE(page.Save());
    auto editor = Open(project);

    // "Run and Loop Script:": the picker lists the scripts folder; the script's file name comes back.
    editor->cboStartup->setCurrentIndex(2);
    bool scriptMode = false;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* pick = static_cast<TPageScriptPick*>(modal);
            // Visibility is asked relative to the picker, so the answer tells whether the script
            // list itself was hidden, whatever the state of the window around it.
            scriptMode = pick->vtLines->isVisibleTo(pick);
            QTreeWidgetItem* ungrouped = pick->vtLines->topLevelItem(0);
            // Selects only when the group holds exactly the one script made above. Otherwise
            // nothing is chosen and the comparisons after the click fail.
            if (ungrouped && ungrouped->childCount() == 1)
                pick->vtLines->setCurrentItem(ungrouped->child(0));
            pick->OKClick();
            // If OK did not accept the choice, the picker would stay open and the handler that
            // opened it would not return. Closing it by hand turns a hang into an ordinary test
            // failure.
            if (pick->isVisible())
                pick->done(mrCancel);
        },
        10000, "TPageScriptPick");
    // The call returns once the picker has closed, so the captured flag and the text box can be
    // read straight after it.
    editor->btnStartupClick();
    EXPECT_TRUE(scriptMode);
    EXPECT_EQ(editor->txtStartup->text(), "loop.vls");
    EXPECT_EQ(project->startstr, "loop.vls");
    EXPECT_EQ(project->startmode, 2);

    // "Show Page with Page ID:" and the page-not-found box: the project's pages, by page ID.
    for (int which = 0; which < 2; ++which) {
        bool pageMode = false;
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* pick = static_cast<TPageScriptPick*>(modal);
                // Page mode means both that a page list exists and that the script list is hidden.
                pageMode = pick->PageList() && !pick->vtLines->isVisibleTo(pick);
                if (pick->PageList() && pick->PageList()->Model()->rowCount() == 1)
                    pick->PageList()->ListView()->selectionModel()->select(
                        pick->PageList()->Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
                pick->OKClick();
                if (pick->isVisible())
                    pick->done(mrCancel);
            },
            10000, "TPageScriptPick");
        if (which == 0) {
            // The choice is set before the button is used, because it decides whether the button
            // opens the picker, and in which mode. What comes back is the page's ID, "WELCOME",
            // not its title.
            editor->cboStartup->setCurrentIndex(1);
            editor->btnStartupClick();
            EXPECT_EQ(editor->txtStartup->text(), "WELCOME");
        } else {
            editor->cboNoPage->setCurrentIndex(1);
            editor->btnNoPageClick();
            EXPECT_EQ(project->nopagestr, "WELCOME");
        }
        EXPECT_TRUE(pageMode) << which;
    }
}

// Removing a helper takes it out of the project but must leave the newest known copy in the
// program's own helpers folder.
TEST_F(ProjectEditorTest, HelpersAreListedAndRemovedWithoutLosingANewerVersion)
{
    const QString programHelpers = platform::ExeFolder() + "helpers/";
    const QString projectHelpers = testsupport::MakeTempFolder("projhelpers") + "/";
    tVorlaneProject* project = NewProject("Helped");
    project->helpers = projectHelpers;

    struct Case {
        const char* inProgram;  // null: none
        const char* inProject;
        const char* programAfter;
    };
    const Case cases[] = {
        {nullptr, VLN_PROJ_STUB_NEW, "V2.1.0.0"},         // only in the project: moved
        {VLN_PROJ_STUB_OLD, VLN_PROJ_STUB_NEW, "V2.1.0.0"},  // newer in the project: moved over
        {VLN_PROJ_STUB_NEW, VLN_PROJ_STUB_OLD, "V2.1.0.0"},  // the program's is newer: kept
        {VLN_PROJ_STUB_OLD, VLN_PROJ_STUB_OLD, "V1.0.0.1"},  // the same: the project's just goes
    };
    for (const Case& c : cases) {
        // Each case starts from a known program folder. Without this, the copy moved there by one
        // case would decide the outcome of the next.
        QFile::remove(programHelpers + "ticker");
        if (c.inProgram)
            ProjEdCopyStub(c.inProgram, programHelpers + "ticker");
        ProjEdCopyStub(c.inProject, projectHelpers + "ticker");
        auto editor = Open(project);
        editor->Pages->setCurrentIndex(3);
        ASSERT_EQ(editor->lstHelpers->count(), 1);
        EXPECT_TRUE(editor->btnRemoveHelper->isEnabled());
        // An entry is one text in three parts divided by character 1: the title, a mark followed
        // by the description, and the version. The expected version is read from the file itself,
        // so the list is checked against what is on disk.
        EXPECT_EQ(editor->lstHelpers->item(0)->text(),
                  QString("ticker") + QChar(1) + "+Ticker helper" + QChar(1) + ReadHelperEntry(projectHelpers + "ticker").VersionText);
        // The remove button acts on the current entry, so one must be chosen first.
        editor->lstHelpers->setCurrentRow(0);
        testsupport::MessageBoxAnswerer answers({platform::IDOK});
        editor->btnRemoveHelperClick();
        ASSERT_EQ(answers.Asked().size(), 1);
        EXPECT_EQ(answers.Asked()[0].caption, "Remove Helper");
        EXPECT_EQ(editor->lstHelpers->count(), 0);
        EXPECT_FALSE(QFileInfo::exists(projectHelpers + "ticker"));
        EXPECT_EQ(ReadHelperEntry(programHelpers + "ticker").VersionText, c.programAfter);
    }

    // Cancelling the question keeps the helper; a project that uses the program's own folder
    // cannot add or remove.
    ProjEdCopyStub(VLN_PROJ_STUB_OLD, projectHelpers + "ticker");
    {
        auto editor = Open(project);
        editor->Pages->setCurrentIndex(3);
        editor->lstHelpers->setCurrentRow(0);
        testsupport::MessageBoxAnswerer answers({platform::IDCANCEL});
        editor->btnRemoveHelperClick();
        EXPECT_TRUE(QFileInfo::exists(projectHelpers + "ticker"));
        testsupport::SaveScreenshot(editor.get(), "project_editor_helpers");
    }
    // This is the program's own helpers folder spelled with other case and a backslash. The editor
    // has to recognise it all the same and switch off both buttons.
    project->helpers = platform::ExeFolder() + "HELPERS\\";
    auto editor = Open(project);
    editor->Pages->setCurrentIndex(3);
    EXPECT_FALSE(editor->btnAddHelper->isEnabled());
    EXPECT_FALSE(editor->btnRemoveHelper->isEnabled());
}

TEST_F(ProjectEditorTest, TheFeedHelperIsListedWithItsDescriptionAndVersion)
{
    const QString projectHelpers = testsupport::MakeTempFolder("feedhelpers") + "/";
    tVorlaneProject* project = NewProject("Fed");
    project->helpers = projectHelpers;
    ProjEdCopyStub(VLN_FEEDORN, projectHelpers + "Feedorn");
    auto editor = Open(project);
    editor->Pages->setCurrentIndex(3);
    ASSERT_EQ(editor->lstHelpers->count(), 1);
    // Configurable ("+"), described, and of the version its log names.
    EXPECT_EQ(editor->lstHelpers->item(0)->text(), QString("Feedorn") + QChar(1) +
                                                       "+Downloads the RSS and Atom feeds that pages show" + QChar(1) +
                                                       "V" + testsupport::BuildVersion());
    // Beside it, the program's own icon.
    const QPixmap shown = editor->lstHelpers->item(0)->data(Qt::DecorationRole).value<QPixmap>();
    ASSERT_FALSE(shown.isNull());
    // Both pictures are brought to the same pixel format first, because images in different
    // formats do not compare as equal even when they look the same.
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32),
              QImage(QStringLiteral(VLN_FEEDORN_ICON)).convertToFormat(QImage::Format_ARGB32));
}

// The helper's version and description, drawn beside its title on the list's ground, read as
// ordinary text must: measured on the drawn pixels against the same row without them.
TEST_F(ProjectEditorTest, TheHelpersDescriptionAndVersionReadClearly)
{
    const QString projectHelpers = testsupport::MakeTempFolder("contrasthelpers") + "/";
    tVorlaneProject* project = NewProject("Readable");
    project->helpers = projectHelpers;
    ProjEdCopyStub(VLN_FEEDORN, projectHelpers + "Feedorn");
    auto editor = Open(project);
    editor->Pages->setCurrentIndex(3);
    ASSERT_EQ(editor->lstHelpers->count(), 1);
    // A selected row is painted on the highlight colour, which would measure the wrong ground.
    editor->lstHelpers->clearSelection();
    QListWidgetItem* item = editor->lstHelpers->item(0);
    // The rectangle is in the viewport's coordinates, so the viewport is what gets grabbed. It is
    // used for both pictures, which keeps them the same size and comparable pixel by pixel.
    const QRect row = editor->lstHelpers->visualItemRect(item);
    const QImage withText = editor->lstHelpers->viewport()->grab(row).toImage();
    // The same entry with neither: only those two texts differ.
    item->setText(item->text().section(QChar(1), 0, 0) + QChar(1) + "+" + QChar(1));
    // The title and the "+" mark were kept in the shortened entry, so whatever differs between the
    // two pictures belongs to the description and the version.
    const QImage withoutText = editor->lstHelpers->viewport()->grab(row).toImage();
    const testsupport::tTextContrast measured = testsupport::MeasureTextContrast(withText, withoutText);
    // A ratio taken from hardly any pixels would mean nothing, so the test first makes sure that
    // text was drawn at all.
    EXPECT_GT(measured.pixels, 100) << "no description drawn";
    // 4.5 to 1 is the contrast that the WCAG level AA asks of ordinary text.
    EXPECT_GE(measured.ratio, 4.5) << measured.text.name().toStdString() << " on " << measured.ground.name().toStdString();
}

TEST_F(ProjectEditorTest, HelperSettingsStartConfigurableHelpersOnly)
{
    const QString projectHelpers = testsupport::MakeTempFolder("confhelpers") + "/";
    tVorlaneProject* project = NewProject("Configured");
    project->helpers = projectHelpers;
    struct Case {
        const char* stub;
        const char* name;
        QStringList asked;  // captions of the boxes shown
        bool started;
    };
    // Three kinds of helper: one that says it can be configured starts at once, one that says
    // nothing starts after a note, and one that says it cannot be configured brings a message and
    // is not started.
    const Case cases[] = {
        {VLN_PROJ_STUB_OLD, "plus", {}, true},
        {VLN_PROJ_STUB_PLAIN, "unknown", {"Note"}, true},
        {VLN_PROJ_STUB_NOCONF, "minus", {"Helper Configuration"}, false},
    };
    for (const Case& c : cases) {
        const QString path = ProjEdCopyStub(c.stub, projectHelpers + c.name);
        auto editor = Open(project);
        editor->Pages->setCurrentIndex(3);
        // The separator after the name makes the prefix match the whole title, so a longer name
        // with the same beginning would not be found.
        QList<QListWidgetItem*> found = editor->lstHelpers->findItems(QString(c.name) + QChar(1), Qt::MatchStartsWith);
        ASSERT_EQ(found.size(), 1) << c.name;
        editor->lstHelpers->setCurrentItem(found[0]);
        testsupport::MessageBoxAnswerer answers;
        editor->btnHelperSettingsClick();
        QStringList captions;
        for (const auto& q : answers.Asked())
            captions << q.caption;
        EXPECT_EQ(captions, c.asked) << c.name;
        if (c.started) {
            // The stub notes its arguments and then the password variable of its environment.
            // "<unset>" shows that a helper opened for configuration is given no password.
            EXPECT_EQ(ProjEdRan(path), (QStringList{"/CONFIG", "PASSWORD=<unset>"})) << c.name;
        } else {
            // Proving that nothing ran means waiting out the whole time, so it is kept short here.
            EXPECT_TRUE(ProjEdRan(path, 300).isEmpty()) << c.name;
        }
        // The next case expects its helper to be the only match in the folder.
        QFile::remove(path);
    }
}

// The demo stores its folders relative to the program folder: the helpers tab lists, adds and
// configures the helpers there, and the script picker lists the scripts there, wherever the
// editor was started; nothing is made where it was started.
TEST_F(ProjectEditorTest, FoldersStoredRelativeAreTheProgramFolders)
{
    testsupport::tElsewhereFolder elsewhere;
    const QString demo = platform::ExeFolder() + "reldemo/";
    tVorlaneProject* project = NewProject("Relative");
    // The stored form has backslashes and no root. "reldemo\helpers\" must lead to the
    // "reldemo/helpers/" folder under the program folder, where the stub is copied below.
    project->helpers = "reldemo\\helpers\\";
    project->scripts = "reldemo\\scripts\\";
    const QString helper = ProjEdCopyStub(VLN_PROJ_STUB_OLD, demo + "helpers/ticker");
    ASSERT_TRUE(QDir().mkpath(demo + "scripts"));
    QFile script(demo + "scripts/loop.vls");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    auto editor = Open(project);
    // Shown as stored, as the player's engineer form shows them.
    EXPECT_EQ(editor->HRoot->text(), "reldemo\\helpers\\");
    EXPECT_EQ(editor->SRoot->text(), "reldemo\\scripts\\");
    editor->Pages->setCurrentIndex(3);
    ASSERT_EQ(editor->lstHelpers->count(), 1);
    EXPECT_TRUE(editor->btnAddHelper->isEnabled()) << "the project's helpers folder is not the program's own";
    editor->lstHelpers->setCurrentRow(0);
    testsupport::MessageBoxAnswerer answers;
    editor->btnHelperSettingsClick();
    EXPECT_EQ(ProjEdRan(helper), (QStringList{"/CONFIG", "PASSWORD=<unset>"}));
    // The import is given the stored relative text as it stands, so it has to find the same folder
    // as the dialog does.
    EXPECT_TRUE(ImportHelper(ProjEdCopyStub(VLN_PROJ_STUB_PLAIN, testsupport::MakeTempFolder("picked") + "/other"),
                             project->helpers));
    EXPECT_TRUE(QFileInfo(demo + "helpers/other").isFile());

    editor->cboStartup->setCurrentIndex(2);
    // The start value of -1 keeps a picker that did not open apart from one that opened with an
    // empty list, which would give 0.
    int listed = -1;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* pick = static_cast<TPageScriptPick*>(modal);
            QTreeWidgetItem* ungrouped = pick->vtLines->topLevelItem(0);
            listed = ungrouped ? ungrouped->childCount() : 0;
            pick->done(mrCancel);
        },
        10000, "TPageScriptPick");
    editor->btnStartupClick();
    EXPECT_EQ(listed, 1);
    // The editor is destroyed before the look at the other folder, so anything written on closing
    // is counted as well.
    editor.reset();
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
}

// The icon's file chooser, opened by a click on its "...", starts where the named icon lies, a
// name stored relative taken from the program folder; with none, in the program folder, whatever
// folder the editor was started from.
TEST_F(ProjectEditorTest, TheIconChooserOpensWhereTheIconLiesOrInTheProgramFolder)
{
    testsupport::tElsewhereFolder elsewhere;
    // Only the folder is made, not the picture: the chooser goes by the folder of the name. No
    // "nowhere" folder is made, so the third case falls back to the program folder.
    ASSERT_TRUE(QDir().mkpath(platform::ExeFolder() + "gfx"));
    const struct {
        const char* icon;
        QString folder;
    } cases[] = {
        {"", QDir(platform::ExeFolder()).absolutePath()},
        {"gfx\\logo.png", QDir(platform::ExeFolder() + "gfx").absolutePath()},
        {"nowhere\\logo.png", QDir(platform::ExeFolder()).absolutePath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        tVorlaneProject* project = NewProject(QStringLiteral("Icons"));
        project->iconfile = QString::fromLatin1(c.icon);
        auto editor = Open(project);
        editor->Pages->setCurrentIndex(0);
        QString opened;
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* chooser = static_cast<QFileDialog*>(modal);
                opened = chooser->directory().absolutePath();
                chooser->reject();
            },
            10000, "QFileDialog");
        QApplication::processEvents();
        QWidget* window = editor->btnIcon->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          editor->btnIcon->mapTo(window, editor->btnIcon->rect().center()));
        EXPECT_EQ(opened, c.folder);
        EXPECT_EQ(editor->txtIcon->text(), QString::fromLatin1(c.icon)) << "a cancelled choice changes nothing";
    }
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
}

// A project being added has folders that do not exist yet: the dialog, looked through and
// cancelled, makes none of them (nor the play-length cache in its scripts folder).
TEST_F(ProjectEditorTest, ACancelledNewProjectLeavesNothingBehind)
{
    // The "guid" folder is only named, not created, so its mere existence at the end betrays any
    // folder or file the dialog made.
    const QString root = testsupport::MakeTempFolder("newproject") + "/guid";
    tVorlaneProject* project = NewProject(QStringLiteral("New Project"));
    project->isNew = true;
    project->media = root + "/media/";
    project->scripts = root + "/scripts/";
    project->helpers = root + "/helpers/";
    auto editor = Open(project);
    editor->HideSetupTabs();
    // Each tab is brought up in turn, so that work done on showing a tab gets its chance to leave
    // something behind.
    for (int tab = 0; tab < editor->Pages->count(); ++tab)
        editor->Pages->setCurrentIndex(tab);
    QApplication::processEvents();
    QTest::mouseClick(editor->btnCancel, Qt::LeftButton);
    EXPECT_EQ(editor->result(), int(mrCancel));
    // Closing and destroying the dialog belong to the test: a cache written at that moment would
    // create the folder too.
    editor.reset();
    EXPECT_FALSE(QFileInfo::exists(root)) << QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
}

// The pictures' and folders' choosers, opened by a click on their "...", start where the player
// and the size check find the name: a picture stored relative lies in the media folder (itself
// stored relative, from the program folder), a folder in the program folder; with no name, or one
// whose folder is missing, in the media folder; never in the folder the editor was started from,
// even where that folder holds the same names.
TEST_F(ProjectEditorTest, PictureAndFolderChoosersOpenWhereTheNameLiesElseInTheMediaFolder)
{
    testsupport::tElsewhereFolder elsewhere;
    const QString media = QDir::cleanPath(platform::ExeFolder() + "choosermedia");
    ASSERT_TRUE(QDir().mkpath(media + "/pics"));
    ASSERT_TRUE(QDir().mkpath(platform::ExeFolder() + "chooserscripts"));
    // A decoy with the same relative path as the media folder. A chooser that resolved names
    // against the folder the editor was started from would open here and fail the comparison.
    ASSERT_TRUE(QDir(elsewhere.Path()).mkpath("choosermedia/pics"));
    const QString other = testsupport::MakeTempFolder("otherpics");
    using Box = QLineEdit* TProjectEditor::*;
    using Button = QPushButton* TProjectEditor::*;
    // Pointers to members let one loop drive every pair of box and button. "Pics\scanagain.jpg"
    // must open the "pics" folder in spite of the capital letter, "gone\ooo.jpg" has no folder and
    // falls back to the media folder, and an absolute name opens its own folder.
    const struct {
        int tab;
        Box box;
        Button button;
        QString stored;
        QString opens;
    } cases[] = {
        {2, &TProjectEditor::txtOutOfOrder, &TProjectEditor::btnOutOfOrder, "pics\\ooo.jpg", media + "/pics"},
        {2, &TProjectEditor::txtNoPage, &TProjectEditor::btnNoPage, "Pics\\scanagain.jpg", media + "/pics"},
        {2, &TProjectEditor::txtStillThere, &TProjectEditor::btnStillThere, "pics/stillthere.jpg", media + "/pics"},
        {2, &TProjectEditor::txtStartup, &TProjectEditor::btnStartup, "pics\\intro.swf", media + "/pics"},
        {2, &TProjectEditor::txtOutOfOrder, &TProjectEditor::btnOutOfOrder, other + "/ooo.jpg", other},
        {2, &TProjectEditor::txtOutOfOrder, &TProjectEditor::btnOutOfOrder, "gone\\ooo.jpg", media},
        {2, &TProjectEditor::txtStillThere, &TProjectEditor::btnStillThere, "", media},
        {1, &TProjectEditor::MRoot, &TProjectEditor::btnMRoot, "choosermedia\\", media},
        {1, &TProjectEditor::SRoot, &TProjectEditor::btnSRoot, "chooserscripts\\", QDir::cleanPath(platform::ExeFolder() + "chooserscripts")},
        {1, &TProjectEditor::HRoot, &TProjectEditor::btnHRoot, "", media},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        tVorlaneProject* project = NewProject(QStringLiteral("Choosers"));
        project->media = QStringLiteral("choosermedia\\");
        auto editor = Open(project);
        editor->Pages->setCurrentIndex(c.tab);
        QLineEdit* box = (*editor).*c.box;
        QPushButton* button = (*editor).*c.button;
        // The name is typed after the dialog has opened, so the chooser has to go by the box as it
        // stands now.
        box->setText(c.stored);
        EXPECT_EQ(FolderTheChooserOpensIn(button), c.opens);
        EXPECT_EQ(box->text(), c.stored) << "a cancelled choice changes nothing";
    }
    EXPECT_TRUE(elsewhere.Entries().contains("choosermedia/pics"));
    // The two entries are the decoy folder and the "pics" folder inside it, so a third would be
    // something the editor had made.
    EXPECT_EQ(elsewhere.Entries().size(), 2) << elsewhere.Entries().join(u' ').toStdString();
}

// "Add" on the helpers tab offers the program's own helpers; without that folder it opens in the
// project's media folder, never in the folder the editor was started from.
TEST_F(ProjectEditorTest, TheHelperChooserOpensInTheProgramsHelpersElseInTheMediaFolder)
{
    testsupport::tElsewhereFolder elsewhere;
    const QString media = QDir::cleanPath(platform::ExeFolder() + "helpermedia");
    const QString programHelpers = QDir::cleanPath(platform::ExeFolder() + "helpers");
    ASSERT_TRUE(QDir().mkpath(media));
    // The project needs a helpers folder apart from the program's own, or the add button would be
    // disabled.
    ASSERT_TRUE(QDir().mkpath(platform::ExeFolder() + "projhelpers"));
    const struct {
        bool programHelpersThere;
        QString opens;
    } cases[] = {{false, media}, {true, programHelpers}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opens.toStdString());
        if (c.programHelpersThere)
            ASSERT_TRUE(QDir().mkpath(programHelpers));
        else
            QDir(programHelpers).removeRecursively();
        // The program's helpers folder is made or removed before the editor opens, so the dialog
        // sees the state of this case from the start.
        tVorlaneProject* project = NewProject(QStringLiteral("Helper chooser"));
        project->media = QStringLiteral("helpermedia\\");
        project->helpers = QStringLiteral("projhelpers\\");
        auto editor = Open(project);
        editor->Pages->setCurrentIndex(3);
        ASSERT_TRUE(editor->btnAddHelper->isEnabled());
        EXPECT_EQ(FolderTheChooserOpensIn(editor->btnAddHelper), c.opens);
    }
    // The folder lies beside the program and is shared with the other tests, so it is removed
    // again.
    QDir(programHelpers).removeRecursively();
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
}

TEST_F(ProjectEditorTest, IntegrityCheckerGetsThePasswordThroughItsEnvironment)
{
    tVorlaneProject* project = NewProject("Checked Project");
    ASSERT_TRUE(project->Save());
    {
        // The first editor is opened and closed before the checker exists. The second is opened
        // after the copy, when the button must be enabled.
        auto editor = Open(project);
        EXPECT_FALSE(editor->btnIntegrity->isEnabled());
        EXPECT_TRUE(editor->btnIntegrity->toolTip().contains("not installed"));
    }
    const QString checker = ProjEdCopyStub(VLN_PROJ_STUB_PLAIN, platform::ExeFolder() + "Verimont");
    // Declared before the editor, the user record outlives it. The editor keeps only a pointer to
    // it and does not own it.
    tUserSettings user(nullptr);
    user.Name = "Alice Smith";
    user.Password = "stored-secret";
    auto editor = Open(project, &user);
    ASSERT_TRUE(editor->btnIntegrity->isEnabled());
    editor->btnIntegrityClick();  // waits until the checker ends
    // The lines are the arguments in order, project id, project name, user name and an empty one,
    // followed by the password from the environment. The checker has already ended, so a short
    // wait is enough.
    EXPECT_EQ(ProjEdRan(checker, 1000),
              (QStringList{QString::number(project->id), "Checked Project", "Alice Smith", "", "PASSWORD=stored-secret"}))
        << "the password's argument stays in place, empty";
    // The window must not be left minimised once the checker has ended.
    EXPECT_FALSE(editor->windowState() & Qt::WindowMinimized);
}

TEST_F(ProjectEditorTest, HelperInAnotherProcessGetsTheFoldersAsTypedAsPaths)
{
    tVorlaneProject* project = NewProject("Queried");
    // The saved folder differs from the one typed below, so the answer shows which of the two was
    // sent.
    project->media = "/saved/media/";
    ASSERT_TRUE(project->Save());
    auto editor = Open(project);
    ASSERT_NE(editor->QueryWindowHandle(), 0u);
    // 301 characters, more than the 255 that a folder's place in the record can hold.
    const QString longFolder = "/" + QString(300, u'm');
    editor->MRoot->setText(QStringLiteral("/typed/médias/"));
    editor->SRoot->setText(longFolder);
    editor->HRoot->setText(QStringLiteral("demo\\helpers\\"));

    QProcess helper;
    // The query comes from a separate process, so the record really has to cross from one process
    // to another, as it does for a real helper.
    helper.start(QStringLiteral(VLN_PROJ_QUERY), {});
    ASSERT_TRUE(helper.waitForStarted(10000));
    // The editor's window answers from this event loop while the helper waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.state() == QProcess::NotRunning; }, 20000));
    // The query program prints two words: the record in hexadecimal and the result of the query.
    const QList<QByteArray> words = helper.readAllStandardOutput().trimmed().split(' ');
    ASSERT_EQ(words.size(), 2) << helper.readAllStandardError().toStdString();
    EXPECT_EQ(words[1], "0") << "the query itself answers 0";
    const QByteArray record = QByteArray::fromHex(words[0]);
    // The record is a 4-byte size, a 4-byte project id and three folders of 256 bytes, each a
    // length byte and 255 bytes of text. 8 + 3 * 256 is 776, and the folders start at 8, 264 and
    // 520, in the order media, scripts, helpers.
    ASSERT_EQ(record.size(), 776);
    EXPECT_EQ(qFromLittleEndian<qint32>(record.constData()), 776);
    EXPECT_EQ(qFromLittleEndian<qint32>(record.constData() + 4), project->id);
    const QByteArray media = QStringLiteral("/typed/médias/").toUtf8();
    // The length counts UTF-8 bytes, not characters: "/typed/médias/" has 14 characters but takes
    // 15 bytes.
    EXPECT_EQ(quint8(record[8]), media.size());
    EXPECT_EQ(record.mid(9, media.size()), media);
    EXPECT_EQ(quint8(record[264]), 255) << "cut to the room of 255";
    EXPECT_EQ(record.mid(265, 255), longFolder.left(255).toUtf8());
    // A folder typed relative is the program folder's, wherever the helper runs from.
    const QByteArray helpers = (platform::ExeFolder() + QStringLiteral("demo/helpers/")).toUtf8();
    EXPECT_EQ(quint8(record[520]), helpers.size());
    EXPECT_EQ(record.mid(521, helpers.size()), helpers);

    // Once the dialog is gone, no window answers by that caption.
    editor.reset();
    QProcess late;
    late.start(QStringLiteral(VLN_PROJ_QUERY), {});
    // A blocking wait will do here, since no window of this process has to answer. The first query
    // needed the event loop to keep running.
    ASSERT_TRUE(late.waitForFinished(20000));
    EXPECT_EQ(late.readAllStandardOutput().trimmed(), "NOWINDOW");
}

// These functions work on files and paths alone, so the test needs neither the fixture nor a
// database.
TEST(ProjectHelpers, ImportNeverOverwritesAndNeedsTheFolder)
{
    const QString folder = testsupport::MakeTempFolder("importhelpers") + "/";
    const QString source = QStringLiteral(VLN_PROJ_STUB_OLD);
    EXPECT_TRUE(ImportHelper(source, folder));
    // The imported copy must stay executable, as it is meant to be started from the project's
    // folder.
    EXPECT_TRUE(QFileInfo(folder + QFileInfo(source).fileName()).isExecutable());
    EXPECT_FALSE(ImportHelper(source, folder)) << "already there";
    // A missing folder is not created, and an empty folder text is refused too.
    EXPECT_FALSE(ImportHelper(source, folder + "missing/"));
    EXPECT_FALSE(ImportHelper(source, QString()));
    EXPECT_TRUE(ProjectHasOwnHelpers("/a/helpers\\", "/a/other/"));
    // Case and the kind of closing slash do not count in the comparison, so both texts name the
    // same folder and the project has no helpers folder of its own.
    EXPECT_FALSE(ProjectHasOwnHelpers("/A/Helpers\\", "/a/helpers/"));
}
