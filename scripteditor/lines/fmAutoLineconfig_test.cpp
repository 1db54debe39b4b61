// The auto line dialog and the list editor, driven offscreen over a real project on vlndb: the
// enabling rules, what OK stores, the project's known variable names, and list files.
#include "scripteditor/lines/fmAutoLineconfig.h"

#include "core/model/testdata/ModelDatabase.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/pagelist/ChoosePageScript.h"
#include "editor/library/pagelist/VorlanePageListing.h"
#include "platform/files/Paths.h"
#include "scripteditor/lines/TextListEditor.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/ElsewhereFolder.h"
#include "testsupport/env/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QAbstractItemView>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "testsupport/env/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The marker for a file that cannot be opened keeps a missing file distinct from an empty one in
// the comparisons.
QByteArray AutoReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives each test a saved project with a guid and a scripts folder of its own, and the path of the
// names file that the dialog derives from that guid.
class AutoLineTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        // Prepare opens its own database session from these global settings, so they are reset and
        // pointed at the local server before a dialog is made.
        EditorSettings() = tEditorSettings();
        EditorSettings().server = QStringLiteral("localhost");
        EditorSettings().user = QStringLiteral("root");
        tVorlaneProject* project = AddProjectWithPages(QStringLiteral("Auto"), {"P1"});
        ASSERT_NE(project, nullptr);
        // The time in the guid gives the project a new names file, so names left in the variables
        // folder by earlier runs are not picked up.
        project->guid = QStringLiteral("a-b-c-%1").arg(QDateTime::currentMSecsSinceEpoch());
        project->scripts = testsupport::MakeTempFolder(QStringLiteral("autoscripts"));
        // Prepare loads the project from the database by id, so the guid and scripts folder count
        // only once they are saved.
        ASSERT_TRUE(project->Save());
        projectId = project->id;
        // Must match the path that Prepare builds: the program folder, "variables", then the guid
        // with ".ini".
        namesFile = platform::ExeFolder() + QStringLiteral("variables/") + project->guid + QStringLiteral(".ini");
    }
    // The project's known-names file holding exactly these bytes.
    void WriteNamesFile(const QByteArray& bytes)
    {
        // The names are written before a dialog has run, and otherwise it is Prepare that creates
        // this folder.
        QDir().mkpath(QFileInfo(namesFile).path());
        QFile file(namesFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    int projectId = 0;
    QString namesFile;
};

TEST_F(AutoLineTest, EachModeEnablesItsOwnFields)
{
    // One row for each mode, with the expected state of its fields. Mode 3, for example, enables
    // the variable box and nothing else, while mode 4 enables the sequence field and the targets.
    const struct {
        int kind;
        bool script, variable, sequence, targets;
    } cases[] = {
        {0, false, false, false, false}, {1, false, false, false, true}, {2, true, false, false, true},
        {3, false, true, false, false},  {4, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new dialog for each row shows that Prepare alone sets the state, with nothing left
        // from the mode before.
        TfrmAutoLine dialog;
        tAutoLineSettings settings;
        settings.Kind = uint8_t(c.kind);
        // Starts unticked so that the targets' button is expected to be disabled in all five
        // modes.
        settings.MustMatchTargets = false;
        dialog.Prepare({}, {}, settings, projectId);
        EXPECT_TRUE(dialog.Mode(c.kind)->isChecked());
        EXPECT_EQ(dialog.txtscript()->isEnabled(), c.script);
        EXPECT_EQ(dialog.btnScript()->isEnabled(), c.script);
        EXPECT_EQ(dialog.cboVariable()->isEnabled(), c.variable);
        EXPECT_EQ(dialog.txtScriptNormal()->isEnabled(), c.sequence);
        EXPECT_EQ(dialog.btnScriptNormal()->isEnabled(), c.sequence);
        EXPECT_EQ(dialog.cboTargets()->isEnabled(), c.targets);
        // The targets' "..." only while they are ticked.
        EXPECT_FALSE(dialog.btnTargets()->isEnabled());
        if (c.targets) {
            // The click goes through UpdateModeControls. It is tried only where the box is
            // enabled, because click() does nothing on a disabled button.
            dialog.cboTargets()->click();
            EXPECT_TRUE(dialog.btnTargets()->isEnabled());
        }
    }
    // A click on another mode applies its rules at once.
    TfrmAutoLine dialog;
    dialog.Prepare({}, {}, {}, projectId);
    // The click reaches UpdateModeControls through the button group's idClicked signal, unlike the
    // setChecked in Prepare.
    dialog.Mode(2)->click();
    EXPECT_TRUE(dialog.txtscript()->isEnabled());
    EXPECT_TRUE(dialog.cboTargets()->isEnabled());
}

TEST_F(AutoLineTest, OkStoresTheSettingsAndTheVariablesUntouchedValuesPass)
{
    tAutoLineSettings settings;
    settings.Kind = 1;
    // No control shows this value, so it can return only through the copy Prepare keeps in
    // settings_.
    settings.Values[5] = 77;
    tAutoLineVariables variables;
    variables.SetVariable = true;
    variables.VariableName = QStringLiteral("colour");
    // Zero is "Go to Previous Entry", which the dialog must show as L2 and which leaves the
    // position box enabled.
    variables.ListMode = 0;
    TfrmAutoLine dialog;
    // Stands in for the picker window. It also checks that the scripts folder arrives with its
    // closing slash, although the project was given a folder without one added here.
    dialog.PickScript = [](const QString& folder, QString& name) {
        EXPECT_TRUE(folder.endsWith(u'/'));
        name = QStringLiteral("picked.vls");
        return true;
    };
    dialog.Prepare(variables, {"red", "green"}, settings, projectId);
    EXPECT_TRUE(dialog.L2()->isChecked());
    EXPECT_TRUE(dialog.cboMaintain()->isEnabled());
    // Mode 2 has to come first: in mode 1 the script button is disabled and its click would not
    // call PickScript.
    dialog.Mode(2)->click();
    dialog.btnScript()->click();
    EXPECT_EQ(dialog.txtscript()->text(), "picked.vls");
    // "Go to Random Entry" takes "Remember List position" away.
    dialog.L1()->click();
    EXPECT_FALSE(dialog.cboMaintain()->isEnabled());
    // Unticking "Set Variable:" disables the list's controls; the name typed is kept.
    dialog.cboVarMode()->click();
    for (QWidget* w : {static_cast<QWidget*>(dialog.L1()), static_cast<QWidget*>(dialog.L2()),
                       static_cast<QWidget*>(dialog.L3()), static_cast<QWidget*>(dialog.btnEditList()),
                       static_cast<QWidget*>(dialog.cboVar()), static_cast<QWidget*>(dialog.cboMaintain())})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Filled with a value that must vanish, to show that Store replaces the list and does not add
    // to it.
    QStringList list{"untouched"};
    tAutoLineSettings out;
    tAutoLineVariables outVariables;
    dialog.Store(outVariables, list, out);
    EXPECT_EQ(out.Kind, 2);
    EXPECT_EQ(out.ScriptName, "picked.vls");
    EXPECT_EQ(out.Values[5], 77) << "values pass through";
    // Unticking clears the flag only; the name and the list mode are still read from the greyed
    // controls.
    EXPECT_FALSE(outVariables.SetVariable);
    EXPECT_EQ(outVariables.VariableName, "colour");
    EXPECT_EQ(outVariables.ListMode, 2);
    EXPECT_EQ(list, (QStringList{"red", "green"}));
    // The list modes' numbers.
    const struct {
        // Pointers to the accessors tie each button to the number Store must write for it.
        QRadioButton* (TfrmAutoLine::*button)() const;
        int mode;
    } modes[] = {{&TfrmAutoLine::L1, 2}, {&TfrmAutoLine::L2, 0}, {&TfrmAutoLine::L3, 1}};
    // The ticks are set directly because the buttons are disabled by now, so a click would be
    // ignored. Checking one unticks the other two.
    for (const auto& m : modes) {
        (dialog.*m.button)()->setChecked(true);
        dialog.Store(outVariables, list, out);
        EXPECT_EQ(outVariables.ListMode, m.mode);
    }
    // Settings of an untouched "A" line come back the same.
    TfrmAutoLine same;
    tAutoLineSettings original;
    original.Kind = 4;
    original.SequenceScriptName = QStringLiteral("seq.vls");
    original.MustMatchTargets = true;
    // The mode is 4, so this box is greyed, yet its text has to come back in the comparison of the
    // whole record.
    original.PageVariable = QStringLiteral("pv");
    original.Values[0] = -3;
    same.Prepare(variables, {}, original, projectId);
    tAutoLineSettings back;
    tAutoLineVariables backVariables;
    QStringList backList;
    same.Store(backVariables, backList, back);
    // Comparing the whole records also covers fields that the dialog has no control for.
    EXPECT_EQ(back, original);
    EXPECT_EQ(backVariables, variables);
}

TEST_F(AutoLineTest, TypedVariableNamesAreRememberedOnOkOnly)
{
    // Written before the dialog opens, since Prepare reads the file once.
    WriteNamesFile("alpha\r\n");
    tAutoLineVariables variables;
    QStringList list;
    tAutoLineSettings settings;
    // Mode 3 puts the page variable box in use; in another mode its name would not be remembered.
    settings.Kind = 3;
    // Cancel: nothing is written.
    testsupport::WhenModalOpens([](QWidget* modal) {
        // This runs while Execute is held in its modal loop, which is why the handler is set up
        // before the call.
        auto* dialog = qobject_cast<TfrmAutoLine*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The one item is "alpha", read from the file with its carriage return trimmed.
        EXPECT_EQ(dialog->cboVariable()->count(), 1);
        dialog->cboVariable()->setEditText(QStringLiteral("cancelled"));
        dialog->btnCancel()->click();
    });
    EXPECT_FALSE(TfrmAutoLine::Execute(variables, list, settings, projectId));
    // The names file is written from Store, which Cancel never reaches.
    EXPECT_EQ(AutoReadAll(namesFile), "alpha\r\n");
    EXPECT_EQ(settings.PageVariable, "");
    // OK: the new names of "Page from Variable:" and "Set Variable:" join the file.
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmAutoLine*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->cboVariable()->setEditText(QStringLiteral("page_var"));
        dialog->cboVarMode()->click();
        // This name is known already, so of the two names in use only page_var is new.
        dialog->cboVar()->setEditText(QStringLiteral("alpha"));
        dialog->btnOK()->click();
    });
    EXPECT_TRUE(TfrmAutoLine::Execute(variables, list, settings, projectId));
    // The new name goes after the old ones and "alpha" is not repeated.
    EXPECT_EQ(AutoReadAll(namesFile), "alpha\r\npage_var\r\n");
    EXPECT_EQ(settings.PageVariable, "page_var");
    EXPECT_TRUE(variables.SetVariable);
    EXPECT_EQ(variables.VariableName, "alpha");
}

// A known-names file that cannot be written (a full disk) stays whole; the dialog says so and
// still takes its settings.
TEST_F(AutoLineTest, ANamesFileThatCannotBeWrittenStaysWholeAndTheDialogSaysSo)
{
    WriteNamesFile("alpha\r\n");
    tAutoLineVariables variables;
    QStringList list;
    tAutoLineSettings settings;
    settings.Kind = 3;
    // Has to exist before the save fails, since the warning box opens inside Execute and would
    // wait for an answer.
    testsupport::MessageBoxAnswerer boxes;
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmAutoLine*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->cboVariable()->setEditText(QStringLiteral("a_long_variable_name"));
        dialog->btnOK()->click();
    });
    {
        // The new list needs 29 bytes: 7 for "alpha\r\n", 20 for the new name and 2 for its line
        // end. That is over the 12 allowed here, while the old file was within them.
        testsupport::FileSizeLimit full(12);
        // The result is true because a failed save of the names does not undo OK.
        EXPECT_TRUE(TfrmAutoLine::Execute(variables, list, settings, projectId));
    }
    EXPECT_EQ(settings.PageVariable, "a_long_variable_name");
    EXPECT_EQ(AutoReadAll(namesFile), "alpha\r\n");
    // One name was new, so one save was tried and one message shown.
    ASSERT_EQ(boxes.Asked().size(), 1);
    // Only the beginning is compared, because the rest is the error text from the failed save.
    EXPECT_TRUE(boxes.Asked()[0].text.startsWith("The list of variable names could not be saved: "))
        << boxes.Asked()[0].text.toStdString();
}

TEST_F(AutoLineTest, AProjectThatCannotBeLoadedReadsAndWritesNoNamesFile)
{
    const QString variablesFolder = platform::ExeFolder() + QStringLiteral("variables/");
    QDir().mkpath(variablesFolder);
    {
        // This is the name that an empty guid would produce, so a dialog that went on without a
        // project would read this file and add to it. The block closes it before the dialog runs.
        QFile stray(variablesFolder + QStringLiteral(".ini"));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write("not_this_projects\r\n");
    }
    TfrmAutoLine dialog;
    tAutoLineSettings settings;
    settings.Kind = 3;
    // An id with no project behind it makes Load fail.
    dialog.Prepare({}, {}, settings, projectId + 1000);
    EXPECT_TRUE(dialog.KnownNamesFile().isEmpty());
    EXPECT_EQ(dialog.cboVariable()->count(), 0);
    dialog.cboVariable()->setEditText(QStringLiteral("typed"));
    tAutoLineVariables variables;
    QStringList list;
    dialog.Store(variables, list, settings);
    // The settings take the typed name even though there is no file to remember it in.
    EXPECT_EQ(settings.PageVariable, "typed");
    // Checked by its own name because files that begin with a dot are hidden on Unix, and the
    // listing below leaves hidden files out.
    EXPECT_EQ(AutoReadAll(variablesFolder + QStringLiteral(".ini")), "not_this_projects\r\n");
    for (const QString& name : QDir(variablesFolder).entryList(QDir::Files))
        EXPECT_FALSE(AutoReadAll(variablesFolder + name).contains("typed")) << name.toStdString();
}

TEST_F(AutoLineTest, AnEditedListStaysAsItWasWhenTheDialogIsCancelled)
{
    tAutoLineVariables variables;
    // Without this the Edit List button would be disabled and its click would open nothing.
    variables.SetVariable = true;
    QStringList list{"one", "two"};
    tAutoLineSettings settings;
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmAutoLine*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Set up before the click below, which does not return until the list editor has closed.
        testsupport::WhenModalOpens([](QWidget* inner) {
            auto* editor = qobject_cast<TfrmListEditor*>(inner);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->windowTitle(), "List Editor");
            EXPECT_EQ(editor->Lines(), (QStringList{"one", "two"}));
            // No line break at the end is needed: the text "three" reads back as one value.
            editor->Memo()->setPlainText(QStringLiteral("three"));
            editor->btnOK()->click();
        });
        dialog->btnEditList()->click();
        // The editor's OK has changed the dialog's copy, which makes the Cancel that follows a
        // real test.
        EXPECT_EQ(dialog->ValueList(), QStringList{"three"});
        dialog->btnCancel()->click();
    });
    EXPECT_FALSE(TfrmAutoLine::Execute(variables, list, settings, projectId));
    // The caller's list is written only by Store, so the inner OK has no effect on it.
    EXPECT_EQ(list, (QStringList{"one", "two"}));
}

// The list editor's file choosers, reached from the auto-line dialog as a person reaches them, open
// in the project's media folder (stored relative, from the program folder), then beside the file
// last loaded or saved; never in the working folder the program was started from.
TEST_F(AutoLineTest, TheListEditorsChoosersOpenInTheMediaFolderThenBesideTheLastFile)
{
    testsupport::tElsewhereFolder elsewhere;
    {
        // A project object of its own changes the stored record, because the dialog loads the
        // project from the database again.
        tVorlaneProject project(session.get());
        ASSERT_TRUE(project.Load(projectId));
        project.media = QStringLiteral("listmedia\\");
        ASSERT_TRUE(project.Save());
    }
    // An absolute path without the closing separator, the form in which the chooser's folder is
    // recorded below.
    const QString media = QDir(platform::ExeFolder() + "listmedia").absolutePath();
    // The subfolder keeps "beside the last file" distinct from "in the media folder" in the cases
    // below.
    ASSERT_TRUE(QDir().mkpath(media + "/lists"));
    {
        QFile file(media + "/lists/values.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PAGE1\r\n");
    }
    // The rows share one editor, so their order matters. The two cancelled choosers leave the
    // media folder in force, loading lists/values.txt moves the next two into lists, and saving
    // saved.txt moves the last one back to media.
    const struct {
        const char* button;
        const char* chosen;  // the file then chosen, empty: cancelled
        QString opens;
    } cases[] = {
        {"load", "", media},
        {"save", "", media},
        {"load", "lists/values.txt", media},
        {"save", "", media + "/lists"},
        {"save", "saved.txt", media + "/lists"},
        {"load", "", media},
    };
    tAutoLineVariables variables;
    // Enables the Edit List button, the way into the editor in this test.
    variables.SetVariable = true;
    QStringList list;
    tAutoLineSettings settings;
    QStringList opened;
    // Three modal windows nest here: the dialog, the list editor and a file chooser. Each handler
    // is set up before the click that opens its window, and the captured locals outlive them
    // because Execute returns last.
    testsupport::WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmAutoLine*>(modal);
        ASSERT_NE(dialog, nullptr);
        testsupport::WhenModalOpens([&](QWidget* inner) {
            auto* editor = qobject_cast<TfrmListEditor*>(inner);
            ASSERT_NE(editor, nullptr);
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.button) + " " + c.chosen);
                testsupport::WhenModalOpens(
                    [&](QWidget* chooserWidget) {
                        auto* chooser = qobject_cast<QFileDialog*>(chooserWidget);
                        ASSERT_NE(chooser, nullptr);
                        // Recorded before a file is selected, since selecting a full path can move
                        // the chooser to another folder.
                        opened << chooser->directory().absolutePath();
                        if (*c.chosen) {
                            chooser->selectFile(media + "/" + c.chosen);
                            // QFileDialog declares accept as protected. Through the base class it
                            // can be called, and the virtual call still runs the chooser's own
                            // version, which checks and takes the selected file.
                            static_cast<QDialog*>(chooser)->accept();  // its own accept: as the dialog's button
                        } else {
                            chooser->reject();
                        }
                    },
                    10000, "QFileDialog");
                QPushButton* button = QLatin1String(c.button) == QLatin1String("load") ? editor->btnLoad() : editor->btnSave();
                QTest::mouseClick(button, Qt::LeftButton);
                // If no chooser opened at all, value(-1) gives an empty string, so the check fails
                // without reading outside the list.
                EXPECT_EQ(opened.value(opened.size() - 1), c.opens);
            }
            editor->btnOK()->click();
        });
        dialog->btnEditList()->click();
        dialog->btnOK()->click();
    });
    ASSERT_TRUE(TfrmAutoLine::Execute(variables, list, settings, projectId));
    // One chooser for each row, six in all; a click that opened none would leave this short.
    EXPECT_EQ(opened.size(), int(std::size(cases)));
    // The value came from the file loaded in the third row and passed through both OK buttons.
    EXPECT_EQ(list, QStringList{"PAGE1"});
    // The fifth row saved the lines loaded in the third, so the bytes equal those of values.txt.
    EXPECT_EQ(AutoReadAll(media + "/saved.txt"), QByteArray("PAGE1\r\n"));
    EXPECT_TRUE(elsewhere.Entries().isEmpty()) << elsewhere.Entries().join(u' ').toStdString();
}

// A line break ends the value before it: typing "one", Enter, "two", Enter gives two values, and a
// list handed in comes back as it was, a last empty value included.
TEST(ListEditor, TypedValuesEndAtTheirLineBreaks)
{
    // The first two rows differ in the last line break but hold the same values. The last two show
    // that a lone break is one empty value, while no text is no value.
    struct {
        const char* typed;
        QStringList values;
    } const cases[] = {
        {"one\ntwo\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"one\n\ntwo\n", {"one", "", "two"}},
        {"one\n\n", {"one", ""}},
        {"\n", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TfrmListEditor editor;
        // "one\ntwo\n" splits into "one", "two" and an empty piece. Return is pressed after each
        // piece but the last, so twice, as in the text.
        const QStringList pieces = QString::fromUtf8(c.typed).split(u'\n');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QTest::keyClicks(editor.Memo(), pieces[i]);
            if (i + 1 < pieces.size())
                QTest::keyClick(editor.Memo(), Qt::Key_Return);
        }
        EXPECT_EQ(editor.Lines(), c.values);
        // Going through SetLines adds a line break after the last value even where none was typed,
        // and the values must still be the same.
        editor.SetLines(c.values);
        EXPECT_EQ(editor.Lines(), c.values) << "set and read back";
    }
}

TEST_F(AutoLineTest, ListFilesRoundTripAndFailuresSaySo)
{
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("lists")) + u'/';
    TfrmListEditor editor;
    // Includes letters outside ASCII and an empty value in the middle, to test the encoding and
    // that blank lines are kept.
    editor.SetLines({"PAGE1", "Ünïcode value", "", "last"});
    QString target = folder + QStringLiteral("values.txt");
    // Both functions capture target by reference, so assigning a new path later redirects loading
    // and saving together.
    editor.AskSaveFile = [&] { return target; };
    editor.AskLoadFile = [&] { return target; };
    editor.btnSave()->click();
    // The literal is split after \xaf because the "c" that follows is a hexadecimal digit and
    // would be read as part of the escape.
    EXPECT_EQ(AutoReadAll(target), QByteArray("PAGE1\r\n\xc3\x9cn\xc3\xaf" "code value\r\n\r\nlast\r\n"));
    // Different lines are put in first, so the values below can only have come from the file.
    editor.SetLines({"other"});
    editor.btnLoad()->click();
    EXPECT_EQ(editor.Lines(), (QStringList{"PAGE1", "Ünïcode value", "", "last"}));
    // A file that cannot be read or written: the message, and the lines stay.
    testsupport::MessageBoxAnswerer boxes;
    // The folder "missing" was never created, so the same path fails for reading and for writing.
    target = folder + QStringLiteral("missing/none.txt");
    editor.btnLoad()->click();
    editor.btnSave()->click();
    ASSERT_EQ(boxes.Asked().size(), 2);
    EXPECT_EQ(boxes.Asked()[0].text, "An error occured loading this file");
    EXPECT_EQ(boxes.Asked()[1].text, "An error occured saving this file");
    EXPECT_EQ(boxes.Asked()[1].caption, "Load Error");
    // LoadFromFile sets the text only after a successful read, and saving does not change it.
    EXPECT_EQ(editor.Lines(), (QStringList{"PAGE1", "Ünïcode value", "", "last"}));
    // A full disk: the message, and the file saved before stays whole.
    target = folder + QStringLiteral("values.txt");
    editor.SetLines({"a longer list", "than the disk has room for"});
    {
        // The two values need 15 and 28 bytes with their line ends, 43 together. The first would
        // fit within 16, so a save written straight into the file would leave it cut short.
        testsupport::FileSizeLimit full(16);
        editor.btnSave()->click();
    }
    ASSERT_EQ(boxes.Asked().size(), 3);
    EXPECT_EQ(boxes.Asked()[2].text, "An error occured saving this file");
    // These are the bytes of the first save, since a failed save must not touch the file it was to
    // replace.
    EXPECT_EQ(AutoReadAll(target), QByteArray("PAGE1\r\n\xc3\x9cn\xc3\xaf" "code value\r\n\r\nlast\r\n"));
    editor.SetLines({"PAGE1", "Ünïcode value", "", "last"});
    // Page IDs chosen are added at the end.
    editor.ProjectID = projectId;
    // Also checks that the editor passes its own ProjectID on to the picker.
    editor.PickPageIds = [&](int project) {
        EXPECT_EQ(project, projectId);
        return QStringList{"P1", "P2"};
    };
    editor.btnAddPages()->click();
    // Four values were set above, so the ids start at index 4. SetLines ended the last value with
    // a line break, so no blank line comes between.
    EXPECT_EQ(editor.Lines().mid(4), (QStringList{"P1", "P2"}));
}

TEST_F(AutoLineTest, TheRealPagePickerAddsTheProjectsPageIds)
{
    TfrmListEditor editor;
    // The picker lists the pages of this project, and the fixture gave it the single page P1.
    editor.ProjectID = projectId;
    // PickPageIds is left as the constructor set it, so the click opens the real picker and this
    // handler answers it.
    testsupport::WhenModalOpens([](QWidget* modal) {
        auto* pick = qobject_cast<TPageScriptPick*>(modal);
        ASSERT_NE(pick, nullptr);
        ASSERT_NE(pick->PageList(), nullptr);
        // Selecting the whole list leads to one id here, as the project has one page.
        pick->PageList()->ListView()->selectAll();
        pick->OKClick();
    });
    editor.btnAddPages()->click();
    EXPECT_EQ(editor.Lines(), QStringList{"P1"});
}

// The dark (text) pixels of a grab inside a child's rectangle, a margin in from its edges.
int DarkPixels(const QImage& shown, const QWidget* child)
{
    // The child's place is converted to window coordinates, those of the grabbed image. The margin
    // of 4 pixels on each side keeps the field's frame out of the count.
    const QRect area = QRect(child->mapTo(child->window(), QPoint(0, 0)), child->size()).adjusted(4, 4, -4, -4);
    int dark = 0;
    // The bottom and right of a QRect lie inside it, hence the inclusive limits.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(shown.pixel(x, y)) < 96 ? 1 : 0;
    return dark;
}

// Every visible control lies whole inside the window and none lies over another.
void ExpectWholeAndApart(QWidget& window)
{
    QList<QWidget*> controls;
    // The search goes through nested children as well, so controls inside the group boxes are
    // found; the group boxes themselves are not collected.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isVisible() && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
                               || qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w)
                               || qobject_cast<QPlainTextEdit*>(w)))
            controls << w;
    }
    // With no controls the loops below would pass without checking anything, as they would for a
    // window that was never shown.
    ASSERT_FALSE(controls.isEmpty());
    auto rectOf = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
    for (QWidget* w : controls) {
        EXPECT_TRUE(window.rect().contains(rectOf(w))) << w->objectName().toStdString() << " is cut off";
        for (QWidget* other : controls) {
            // A control inside another overlaps it by nature, such as the line edit within an
            // editable combo box, so such pairs are left out.
            if (other != w && !w->isAncestorOf(other) && !other->isAncestorOf(w)) {
                EXPECT_FALSE(rectOf(w).intersects(rectOf(other)))
                    << w->objectName().toStdString() << " lies over " << other->objectName().toStdString();
            }
        }
    }
}

TEST_F(AutoLineTest, LooksRight)
{
    TfrmAutoLine dialog;
    tAutoLineSettings settings;
    // Mode 2 enables the script field, so its text is drawn in the normal dark colour and not
    // greyed.
    settings.Kind = 2;
    settings.ScriptName = QStringLiteral("offers.vls");
    tAutoLineVariables variables;
    variables.SetVariable = true;
    variables.VariableName = QStringLiteral("colour");
    dialog.Prepare(variables, {"red"}, settings, projectId);
    dialog.show();
    // The controls get their final places, and count as visible, only once the window is shown, so
    // measuring waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(testsupport::SaveScreenshot(&dialog, QStringLiteral("auto_line")).isEmpty());
    ExpectWholeAndApart(dialog);
    // The chosen script's name is drawn where its field is, and the empty sequence field shows none.
    const QImage shown = dialog.grab().toImage();
    // The threshold only needs to tell drawn text from an empty field, which the next check
    // expects to have no dark pixels at all.
    EXPECT_GT(DarkPixels(shown, dialog.txtscript()), 20) << "no text where the script's name should be";
    EXPECT_EQ(DarkPixels(shown, dialog.txtScriptNormal()), 0);

    TfrmListEditor editor;
    // The memo does not wrap, so the long value runs past its right edge; the window's layout must
    // stay whole all the same.
    editor.SetLines({"PAGE1", "PAGE2", "a long value of the list that goes past the right edge of the editor's memo"});
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    EXPECT_FALSE(testsupport::SaveScreenshot(&editor, QStringLiteral("list_editor")).isEmpty());
    ExpectWholeAndApart(editor);
}

}  // namespace
