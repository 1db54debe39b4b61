// The script edit form over a real project on vlndb, driven offscreen: where added lines go in
// the grid and in the saved file, drags, moves, several lines edited at once, locks, previews,
// saving (and a save that fails), line identities and the settings tab.
#include "scripteditor/scriptform/ScriptEdit.h"

#include "core/model/testdata/ModelDatabase.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/media/PageThumbnails.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "platform/settings/Registry.h"
#include "platform/gui/MessageBox.h"
#include "scripteditor/ProductPageLookup.h"
#include "scripteditor/lines/ScrLinEd.h"
#include "scripteditor/scriptform/ScriptGrid.h"
#include "scripts/DurationCalculator.h"
#include "scripts/FileLocks.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QImage>

#include <cstdlib>
#include <QTimeEdit>
#include <QTimer>
#include <QAbstractButton>
#include <QToolButton>
#include <QMenu>
#include <QSignalSpy>
#include <QApplication>

#include "testsupport/env/QtPrinters.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

class ScriptEditTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        folder = testsupport::MakeTempFolder(QStringLiteral("editscripts")) + u'/';
        project = AddProjectWithPages(QStringLiteral("Shop"), {"P1", "P2", "P3", "P4", "P5", "P6"});
        ASSERT_NE(project, nullptr);
        project->scripts = folder;
        ASSERT_TRUE(project->Save());
        pages = session->GetProductList(project->id);
        ASSERT_NE(pages, nullptr);
        lookup = std::make_unique<tProductPageLookup>(pages);
        durations = std::make_unique<TProjectDurationManager>(folder, lookup.get());
        file = folder + QStringLiteral("main.vls");
        WriteScript(file, {"P1", "P2", "P3", "P4", "P5"});
    }
    static void WriteScript(const QString& path, const QStringList& pageIds)
    {
        tVorlaneScript script;
        script.Name = QStringLiteral("Main script");
        for (const QString& id : pageIds) {
            auto line = std::make_unique<TVorlaneScriptLine>();
            line->SetPageID(id);
            script.AddLine(std::move(line));
        }
        ASSERT_TRUE(script.SaveToFile(path));
    }
    tScriptEditContext Context() const { return {durations.get(), project, pages, nullptr, QString()}; }
    // Opens the form on the script; every line editor call is answered by editLine.
    std::unique_ptr<TScriptEdit> OpenForm()
    {
        auto form = std::make_unique<TScriptEdit>();
        form->EditLine = [this](TVorlaneScriptLine& line, QStringList*, bool several, bool hideAction) {
            editorCalls.push_back({line.Action, several, hideAction});
            return editLine ? editLine(line) : true;
        };
        form->ShowPreview = [](const QString&, int) {};
        form->RunTool = [](const QString&, const QStringList&) { return true; };
        EXPECT_TRUE(form->Open(Context(), file, nullptr, true));
        return form;
    }
    static QStringList Actions(const tVorlaneScript& script)
    {
        QStringList actions;
        for (int i = 0; i < script.Count(); ++i)
            actions << script.GetLine(i)->Action;
        return actions;
    }
    QStringList SavedActions() const
    {
        tVorlaneScript saved;
        EXPECT_TRUE(saved.LoadFromFile(file));
        return Actions(saved);
    }
    static QStringList Texts(TScriptEdit& form)
    {
        QStringList texts;
        for (int row = 0; row < form.vtSchedules()->RowCount(); ++row)
            texts << form.RowText(*form.vtSchedules()->LineAt(row));
        return texts;
    }
    static QStringList J(std::initializer_list<const char*> ids)
    {
        QStringList actions;
        for (const char* id : ids)
            actions << QStringLiteral("J") + QString::fromLatin1(id);
        return actions;
    }

    struct EditorCall {
        QString action;
        bool several;
        bool hideAction;
    };
    std::vector<EditorCall> editorCalls;
    std::function<bool(TVorlaneScriptLine&)> editLine;
    QString folder;
    QString file;
    tVorlaneProject* project = nullptr;
    tVorlaneProductList* pages = nullptr;
    std::unique_ptr<tProductPageLookup> lookup;
    std::unique_ptr<TProjectDurationManager> durations;
};

TEST_F(ScriptEditTest, TwoChosenItemsGoBeforeTheFirstSelectedRowInTheGridAndTheSavedFile)
{
    const struct {
        const char* what;
        bool scripts;
        QStringList chosen;
        QList<int> selected;
        QStringList expected;
        QString addCaption;
    } cases[] = {
        {"pages at row 3", false, {"P6", "P1"}, {2}, J({"P1", "P2", "P6", "P1", "P3", "P4", "P5"}), "&Insert..."},
        {"pages, rows 3 and 5 selected", false, {"P6", "P1"}, {4, 2}, J({"P1", "P2", "P6", "P1", "P3", "P4", "P5"}),
         "&Insert..."},
        {"scripts at row 3", true, {"a.vls", "b.vls"}, {2}, {"JP1", "JP2", "Sa.vls", "Sb.vls", "JP3", "JP4", "JP5"},
         "&Insert..."},
        {"pages, nothing selected", false, {"P6", "P1"}, {}, J({"P1", "P2", "P3", "P4", "P5", "P6", "P1"}), "&Add..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteScript(file, {"P1", "P2", "P3", "P4", "P5"});
        editorCalls.clear();
        auto form = OpenForm();
        form->PickPagesOrScripts = [&](bool scripts, QStringList& chosen) {
            EXPECT_EQ(scripts, c.scripts);
            chosen = c.chosen;
            return true;
        };
        editLine = [](TVorlaneScriptLine& line) {
            line.OverrideDuration = true;
            line.OverrideSeconds = 77;
            return true;
        };
        form->vtSchedules()->SelectRows(c.selected);
        EXPECT_EQ(form->btnAdd()->text(), c.addCaption);
        form->AddPagesClick(c.scripts);
        ASSERT_EQ(editorCalls.size(), 1u) << "the line editor opens once for all chosen items";
        EXPECT_EQ(editorCalls[0].action, (c.scripts ? QStringLiteral("S") : QStringLiteral("J")) + c.chosen.first());
        EXPECT_TRUE(editorCalls[0].hideAction) << "several items: the editor's action fields are hidden";
        EXPECT_EQ(Actions(form->Script()), c.expected);
        const int at = c.selected.isEmpty() ? 5 : 2;
        EXPECT_EQ(form->vtSchedules()->SelectedRows(), (QList<int>{at, at + 1}));
        for (int row : {at, at + 1}) {
            EXPECT_EQ(form->Script().GetLine(row)->OverrideSeconds, 77) << "each copy carries the edited timing";
            EXPECT_EQ(form->Script().GetLine(row)->LineID.size(), 26);
        }
        EXPECT_NE(form->Script().GetLine(at)->LineID, form->Script().GetLine(at + 1)->LineID);
        ASSERT_TRUE(form->SaveClick());
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(SavedActions(), c.expected);
    }
}

TEST_F(ScriptEditTest, CancellingThePickerOrTheLineEditorAddsNothing)
{
    auto form = OpenForm();
    form->PickPagesOrScripts = [](bool, QStringList&) { return false; };
    form->AddPagesClick(false);
    EXPECT_TRUE(editorCalls.empty());
    form->PickPagesOrScripts = [](bool, QStringList& chosen) {
        chosen = {"P6"};
        return true;
    };
    editLine = [](TVorlaneScriptLine&) { return false; };
    form->AddPagesClick(false);
    form->AddLineClick();
    EXPECT_EQ(editorCalls.size(), 2u);
    EXPECT_EQ(Actions(form->Script()), J({"P1", "P2", "P3", "P4", "P5"}));
}

TEST_F(ScriptEditTest, DroppedRowsGoBeforeTheTargetRowAndADropOnADraggedRowChangesNothing)
{
    const struct {
        QList<int> dragged;
        int target;
        QStringList expected;
    } cases[] = {
        {{1, 3}, 3, J({"P1", "P2", "P3", "P4", "P5"})},  // onto one of the dragged rows
        {{1}, 1, J({"P1", "P2", "P3", "P4", "P5"})},
        {{0, 2}, 4, J({"P2", "P4", "P1", "P3", "P5"})},
        {{3, 4}, 0, J({"P4", "P5", "P1", "P2", "P3"})},
        {{4}, 2, J({"P1", "P2", "P5", "P3", "P4"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target);
        auto form = OpenForm();
        form->resize(1000, 700);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        TScriptGrid* grid = form->vtSchedules();
        grid->SelectRows(c.dragged);
        const QStringList draggedActions = [&] {
            QStringList a;
            for (TVorlaneScriptLine* l : grid->SelectedLines())
                a << l->Action;
            return a;
        }();
        // The grid's own drag over the target row, then the drop there.
        QMimeData data;
        data.setData(QStringLiteral("application/x-vorlane-script-rows"),
                     QByteArray::number(qulonglong(quintptr(grid))));
        const QPointF at(50, grid->RowRect(c.target).center().y());
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid->viewport(), &move);
        EXPECT_EQ(grid->DropRow(), c.target);
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid->viewport(), &drop);
        EXPECT_EQ(grid->DropRow(), -1) << "the marker goes when the drag ends";
        EXPECT_EQ(Actions(form->Script()), c.expected);
        QStringList stillSelected;
        for (TVorlaneScriptLine* l : grid->SelectedLines())
            stillSelected << l->Action;
        EXPECT_EQ(stillSelected, draggedActions) << "the moved rows stay selected";
    }
}

TEST_F(ScriptEditTest, ADropFromElsewhereIsRefused)
{
    auto form = OpenForm();
    form->resize(1000, 700);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TScriptGrid* grid = form->vtSchedules();
    grid->SelectRows({0});
    // Rows of another grid (another editor's form) are not this script's lines.
    QMimeData foreign;
    foreign.setData(QStringLiteral("application/x-vorlane-script-rows"), "12345");
    const QPointF at(50, grid->RowRect(3).center().y());
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &drop);
    EXPECT_EQ(Actions(form->Script()), J({"P1", "P2", "P3", "P4", "P5"}));
}

TEST_F(ScriptEditTest, MoveUpAndDownStopAtTheEndsAndTheSelectionMovesAlong)
{
    const struct {
        QList<int> selected;
        bool up;
        QStringList expected;
        QList<int> selectedAfter;
    } cases[] = {
        {{0}, true, J({"P1", "P2", "P3", "P4", "P5"}), {0}},
        {{0, 1}, true, J({"P1", "P2", "P3", "P4", "P5"}), {0, 1}},
        {{2}, true, J({"P1", "P3", "P2", "P4", "P5"}), {1}},
        {{1, 3}, true, J({"P2", "P1", "P4", "P3", "P5"}), {0, 2}},
        {{0, 3}, true, J({"P1", "P2", "P4", "P3", "P5"}), {0, 2}},
        {{4}, false, J({"P1", "P2", "P3", "P4", "P5"}), {4}},
        {{3, 4}, false, J({"P1", "P2", "P3", "P4", "P5"}), {3, 4}},
        {{1, 3}, false, J({"P1", "P3", "P2", "P5", "P4"}), {2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.up ? "up " : "down ") << c.selected.first());
        auto form = OpenForm();
        form->vtSchedules()->SelectRows(c.selected);
        (c.up ? form->btnMoveUp() : form->btnMoveDown())->click();
        EXPECT_EQ(Actions(form->Script()), c.expected);
        EXPECT_EQ(form->vtSchedules()->SelectedRows(), c.selectedAfter);
    }
}

TEST_F(ScriptEditTest, EditingThreeLinesCopiesTheTimingAndFlagsButKeepsEachLinesOwnAction)
{
    // Give the lines things of their own that the shared edit must not touch.
    {
        tVorlaneScript script;
        ASSERT_TRUE(script.LoadFromFile(file));
        script.GetLine(3)->VariableList = {"kept"};
        script.GetLine(3)->Variables.SetVariable = true;
        ASSERT_TRUE(script.SaveToFile(file));
    }
    auto form = OpenForm();
    form->vtSchedules()->SelectRows({1, 3, 4});
    QStringList idsBefore;
    for (TVorlaneScriptLine* line : form->vtSchedules()->SelectedLines())
        idsBefore << line->LineID;
    const tScriptLineDate start{QDate(2031, 2, 3), QTime(8, 0), true};
    const tScriptLineDate end{QDate(2031, 5, 6), QTime(18, 30), true};
    editLine = [&](TVorlaneScriptLine& line) {
        line.Enabled = false;
        line.Locked = true;
        line.OverrideDuration = true;
        line.OverrideSeconds = 42;
        line.MaxRunsEnabled = true;
        line.MaxRunCount = 9;
        line.Start = start;
        line.End = end;
        line.DaysOfWeek.fill(false);
        line.DaysOfWeek[2] = true;
        line.QuarterHours.fill(false);
        line.QuarterHours[40] = true;
        line.WeeksOfYear.fill(false);
        line.WeeksOfYear[10] = true;
        return true;
    };
    form->btnEdit()->click();
    ASSERT_EQ(editorCalls.size(), 1u);
    EXPECT_TRUE(editorCalls[0].several);
    EXPECT_EQ(editorCalls[0].action, "JP2") << "the editor opens on the first selected line";
    ASSERT_TRUE(form->SaveClick());
    tVorlaneScript saved;
    ASSERT_TRUE(saved.LoadFromFile(file));
    EXPECT_EQ(Actions(saved), J({"P1", "P2", "P3", "P4", "P5"}));
    const int rows[] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i]);
        const TVorlaneScriptLine* line = saved.GetLine(rows[i]);
        EXPECT_FALSE(line->Enabled);
        EXPECT_TRUE(line->Locked);
        EXPECT_TRUE(line->OverrideDuration);
        EXPECT_EQ(line->OverrideSeconds, 42);
        EXPECT_TRUE(line->MaxRunsEnabled);
        EXPECT_EQ(line->MaxRunCount, 9);
        EXPECT_EQ(line->Start, start);
        EXPECT_EQ(line->End, end);
        EXPECT_EQ(line->DaysOfWeek, form->Script().GetLine(1)->DaysOfWeek);
        EXPECT_TRUE(line->QuarterHours[40]);
        EXPECT_FALSE(line->QuarterHours[41]);
        EXPECT_TRUE(line->WeeksOfYear[10]);
        EXPECT_FALSE(line->WeeksOfYear[11]);
        EXPECT_EQ(line->LineID, idsBefore[i]);
    }
    EXPECT_EQ(saved.GetLine(3)->VariableList, QStringList{"kept"});
    EXPECT_TRUE(saved.GetLine(3)->Variables.SetVariable);
    EXPECT_TRUE(saved.GetLine(0)->Enabled) << "an unselected line is left alone";
    EXPECT_FALSE(saved.GetLine(2)->OverrideDuration);
}

TEST_F(ScriptEditTest, EditWithoutASelectionOpensNothing)
{
    auto form = OpenForm();
    form->btnEdit()->click();
    form->vtSchedules()->setFocus();
    QTest::keyClick(form->vtSchedules(), Qt::Key_Return);
    EXPECT_TRUE(editorCalls.empty());
}

TEST_F(ScriptEditTest, TheRealLineEditorWarnsOfAnEndInThePastAndStillStoresTheLine)
{
    auto form = OpenForm();
    form->EditLine = [&](TVorlaneScriptLine& line, QStringList* editing, bool several, bool hideAction) {
        TScrLineEdit editor(form.get());
        editor.SeveralLines = several;
        if (hideAction)
            editor.HideAction();
        editor.Fill(durations.get(), project, pages, line, editing, nullptr);
        editor.EndDateEn()->setChecked(true);
        editor.EndDate()->setDate(QDate::currentDate().addDays(-1));
        editor.OkClick();
        if (editor.result() != QDialog::Accepted)
            return false;
        editor.Store(line);
        return true;
    };
    testsupport::MessageBoxAnswerer answers;
    // The timeline was drawn before the edit: what it kept must not outlive the edit.
    form->vtSchedules()->SetScale(tTimeScale::Month);
    form->vtSchedules()->SetDisplayStart(QDateTime(QDate::currentDate(), QTime(0, 0)));
    form->vtSchedules()->SelectRows({2});
    EXPECT_EQ(form->vtSchedules()->CellPicture(2, 0), 2 * 0 + 1) << "active, selected";
    form->btnEdit()->click();
    ASSERT_FALSE(answers.Asked().isEmpty());
    EXPECT_EQ(answers.Asked()[0].caption, "OUT OF DATE WARNING");
    EXPECT_EQ(answers.Asked()[0].text, "WARNING: The ending date for this line in the script is in the past!");
    const TVorlaneScriptLine* line = form->Script().GetLine(2);
    EXPECT_TRUE(line->End.Valid);
    EXPECT_EQ(line->End.Date, QDate::currentDate().addDays(-1));
    EXPECT_EQ(line->Action, "JP3");
    // The grid shows it inactive from today on.
    EXPECT_EQ(form->vtSchedules()->CellPicture(2, 0), 2 * 1 + 1) << "inactive, selected";
    EXPECT_EQ(form->vtSchedules()->CellPicture(1, 0), 0) << "active, not selected";
}

TEST_F(ScriptEditTest, ALockedScriptNamesItsHolderAndOpensNothing)
{
    const struct {
        const char* what;
        QString holder;
        QString expected;
    } cases[] = {
        {"named", "Alice", "You cannot edit this script at this time.\r\nThis script is currently in use and locked by Alice"},
        {"unnamed", "", "You cannot edit this script at this time.\r\nThis script is currently in use and locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A live holder: a lock nobody holds any more would be taken over. The file then names
        // the holder the case gives (none at all, as some writers leave it).
        QString ignored;
        ASSERT_TRUE(TakeFileLock(file, QStringLiteral("Holder"), ignored));
        QFile lock(file + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(c.holder.toUtf8());
        lock.close();
        testsupport::MessageBoxAnswerer answers;
        {
            TScriptEdit form;
            EXPECT_FALSE(form.Open(Context(), file, nullptr, true));
            EXPECT_FALSE(form.LockTaken());
        }
        ASSERT_EQ(answers.Asked().size(), 1);
        EXPECT_EQ(answers.Asked()[0].text, c.expected);
        EXPECT_EQ(answers.Asked()[0].caption, "Error");
        EXPECT_EQ(answers.Asked()[0].flags & platform::MB_ICONMASK, platform::MB_ICONWARNING);
        EXPECT_TRUE(QFile::exists(file + QStringLiteral(".lock"))) << "someone else's lock stays";
        ReleaseFileLock(file);
    }
}

TEST_F(ScriptEditTest, TheLockLastsExactlyAsLongAsTheForm)
{
    QString holder;
    {
        auto form = OpenForm();
        EXPECT_TRUE(form->LockTaken());
        EXPECT_FALSE(TakeFileLock(file, QStringLiteral("Bob"), holder));
        EXPECT_EQ(holder, ProcessUserName());
    }
    EXPECT_TRUE(TakeFileLock(file, QStringLiteral("Bob"), holder)) << "released when the form went";
    ReleaseFileLock(file);

    // An unreadable script releases the lock it took.
    QFile bad(file);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not xml");
    bad.close();
    testsupport::MessageBoxAnswerer answers;
    TScriptEdit form;
    EXPECT_FALSE(form.Open(Context(), file, nullptr, true));
    ASSERT_EQ(answers.Asked().size(), 1);
    EXPECT_EQ(answers.Asked()[0].text, "Unable to load this script.");
    EXPECT_TRUE(TakeFileLock(file, QStringLiteral("Bob"), holder));
    ReleaseFileLock(file);
}

TEST_F(ScriptEditTest, SelectionPreviewPlaysTheSelectedLinesEnabledFromAFileOfItsOwn)
{
    {
        tVorlaneScript script;
        ASSERT_TRUE(script.LoadFromFile(file));
        script.GetLine(1)->Enabled = false;
        script.GetLine(3)->Enabled = false;
        ASSERT_TRUE(script.SaveToFile(file));
    }
    // Another editor's preview under the one shared name must survive ours.
    const QString shared = folder + QStringLiteral("_temp_vorlane_script.vls.tmp");
    QFile other(shared);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another editor's preview");
    other.close();

    auto form = OpenForm();
    QStringList previewed;
    QList<bool> enabled;
    QString previewName;
    int previewProject = -1;
    form->ShowPreview = [&](const QString& name, int projectId) {
        previewName = name;
        previewProject = projectId;
        tVorlaneScript shown;
        ASSERT_TRUE(shown.LoadFromFile(folder + name));
        previewed = Actions(shown);
        for (int i = 0; i < shown.Count(); ++i)
            enabled << shown.GetLine(i)->Enabled;
    };
    form->vtSchedules()->SelectRows({1, 2, 3});
    form->PreviewSelectionClick();
    EXPECT_EQ(previewed, J({"P2", "P3", "P4"}));
    EXPECT_EQ(enabled, (QList<bool>{true, true, true}));
    EXPECT_EQ(previewProject, project->id);
    EXPECT_EQ(previewName, ScriptPreviewFileName());
    EXPECT_TRUE(previewName.contains(QString::number(QCoreApplication::applicationPid())));
    EXPECT_FALSE(QFile::exists(folder + previewName)) << "the preview file goes afterwards";
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "another editor's preview");
    other.close();
    EXPECT_FALSE(form->Script().GetLine(1)->Enabled) << "the script itself is unchanged";

    // The whole script, and the messages when there is nothing to show.
    previewed.clear();
    form->PreviewScriptClick();
    EXPECT_EQ(previewed, J({"P1", "P2", "P3", "P4", "P5"}));
    testsupport::MessageBoxAnswerer answers;
    form->vtSchedules()->SelectRows({});
    previewed.clear();
    form->PreviewSelectionClick();
    while (form->Script().Count())
        form->Script().Delete(0);
    form->vtSchedules()->Refill();
    form->PreviewScriptClick();
    EXPECT_TRUE(previewed.isEmpty());
    ASSERT_EQ(answers.Asked().size(), 2);
    EXPECT_EQ(answers.Asked()[0].text, "You have not selected any script items.");
    EXPECT_EQ(answers.Asked()[0].caption, "Preview Selection");
    EXPECT_EQ(answers.Asked()[1].text, "There are no items in the script to preview.");
    EXPECT_EQ(answers.Asked()[1].caption, "Preview Script");
}

TEST_F(ScriptEditTest, AFailedSaveKeepsTheFormOpenWithTheChangesAndTheOldScript)
{
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    auto form = OpenForm();
    form->ScriptDesc()->setText(QStringLiteral("Typed by the user"));
    form->vtSchedules()->SelectRows({0});
    testsupport::MessageBoxAnswerer answers({platform::IDYES});
    form->DeleteLinesClick();
    // The disk has no room for the script: the box names the file and the reason.
    {
        testsupport::FileSizeLimit full(16);
        EXPECT_FALSE(form->SaveClick());
    }
    ASSERT_EQ(answers.Asked().size(), 2);
    const QString told = answers.Asked()[1].text;
    EXPECT_TRUE(told.startsWith("Unable to save this script.\r\n")) << told.toStdString();
    EXPECT_TRUE(told.contains("main.vls")) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << told.toStdString();
    EXPECT_FALSE(told.contains("Unknown error")) << told.toStdString();
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->ScriptDesc()->text(), "Typed by the user");
    EXPECT_EQ(Actions(form->Script()), J({"P2", "P3", "P4", "P5"}));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before) << "the old script stays";
    original.close();
    // Once there is room the same form saves what the user did.
    EXPECT_TRUE(form->SaveClick());
    EXPECT_EQ(SavedActions(), J({"P2", "P3", "P4", "P5"}));
    EXPECT_EQ(ReadScriptDisplayName(file), "Typed by the user");
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".temp")));
}

TEST_F(ScriptEditTest, CancelAsksAndKeepsTheFileAsItWas)
{
    // Escape is the Cancel button.
    const struct {
        int answer;
        bool closes;
        bool escape;
    } cases[] = {{platform::IDCANCEL, false, false}, {platform::IDOK, true, false}, {platform::IDOK, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        SCOPED_TRACE(c.escape ? "Escape" : "Cancel");
        auto form = OpenForm();
        form->show();
        form->vtSchedules()->SelectRows({0, 1});
        form->Script().Delete(0);
        form->vtSchedules()->Refill();
        testsupport::MessageBoxAnswerer answers({c.answer});
        if (c.escape)
            QTest::keyClick(form->vtSchedules(), Qt::Key_Escape);
        else
            form->btnCancel()->click();
        ASSERT_EQ(answers.Asked().size(), 1);
        EXPECT_EQ(answers.Asked()[0].text, "Any changes you have made will be lost.  Are you sure?");
        EXPECT_EQ(answers.Asked()[0].caption, "Warning");
        EXPECT_EQ(form->isVisible(), !c.closes);
        EXPECT_EQ(SavedActions(), J({"P1", "P2", "P3", "P4", "P5"}));
    }
}

TEST_F(ScriptEditTest, AutoLinesAndIdentitiesComeBackUnchangedAndCopiesGetNewOnes)
{
    // An "A" action as another program may have written it: values the dialog never shows.
    const QString autoAction = QStringLiteral("A21") + QStringLiteral("-1,0,7,123456789012,").repeated(8)
                               + QStringLiteral("pool %.vls");
    {
        tVorlaneScript script;
        ASSERT_TRUE(script.LoadFromFile(file));
        script.GetLine(2)->Action = autoAction;
        ASSERT_TRUE(script.SaveToFile(file));
    }
    tVorlaneScript before;
    ASSERT_TRUE(before.LoadFromFile(file));
    auto form = OpenForm();
    EXPECT_EQ(Texts(*form), (QStringList{"Title P1", "Title P2", "Auto Line", "Title P4", "Title P5"}));
    // A shared edit over the auto line keeps its action.
    form->vtSchedules()->SelectRows({1, 2});
    form->EditLineClick();
    form->vtSchedules()->SelectRows({0});
    form->CopyLinesClick();
    ASSERT_TRUE(form->SaveClick());
    tVorlaneScript saved;
    ASSERT_TRUE(saved.LoadFromFile(file));
    ASSERT_EQ(saved.Count(), 6);
    EXPECT_EQ(saved.GetLine(3)->Action, autoAction);
    EXPECT_EQ(saved.GetLine(0)->Action, "JP1") << "the copy stands before its original";
    EXPECT_EQ(saved.GetLine(1)->LineID, before.GetLine(0)->LineID) << "the original keeps its identity";
    EXPECT_NE(saved.GetLine(0)->LineID, before.GetLine(0)->LineID) << "the copy has one of its own";
    EXPECT_EQ(saved.GetLine(0)->LineID.size(), 26);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(saved.GetLine(i)->LineID, before.GetLine(i - 1)->LineID) << i;
    EXPECT_TRUE(form->Script().GetLine(0)->Marked);
    EXPECT_FALSE(form->Script().GetLine(1)->Marked);
}

TEST_F(ScriptEditTest, RowsShowTitlesUnknownPagesSubScriptsAndDurations)
{
    tVorlaneScript sub;
    sub.Name = QStringLiteral("Weekend offers");
    ASSERT_TRUE(sub.SaveToFile(folder + QStringLiteral("sub.vls")));
    {
        tVorlaneScript script;
        ASSERT_TRUE(script.LoadFromFile(file));
        script.GetLine(1)->SetPageID(QStringLiteral("GONE"));
        script.GetLine(2)->SetSubScript(QStringLiteral("sub.vls"));
        script.GetLine(3)->OverrideDuration = true;
        script.GetLine(3)->OverrideSeconds = 75;
        ASSERT_TRUE(script.SaveToFile(file));
    }
    auto form = OpenForm();
    EXPECT_EQ(Texts(*form), (QStringList{"Title P1", "Unknown Page ID", "Weekend offers", "Title P4", "Title P5"}));
    TScriptGrid* grid = form->vtSchedules();
    EXPECT_TRUE(grid->RowDisplay(*grid->LineAt(1)).Duration.isEmpty()) << "an unknown page has no duration";
    EXPECT_EQ(grid->RowDisplay(*grid->LineAt(3)).Duration, TProjectDurationManager::FormatScriptLength(75));
    const struct {
        int mode;
        int rowHeight;
        int pictureWidth;
    } modes[] = {{0, 19, 16}, {1, 35, 32}, {2, 67, 64}, {3, 99, 96}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        form->SetViewMode(m.mode);
        EXPECT_EQ(grid->RowHeight(), m.rowHeight);
        EXPECT_EQ(grid->RowDisplay(*grid->LineAt(0)).Picture.width(), m.pictureWidth);
    }
}

TEST_F(ScriptEditTest, SettingsEnableByModeAndAreWrittenBackOnSave)
{
    auto form = OpenForm();
    const struct {
        int mode;
        bool lines1, lines2, maintain;
    } cases[] = {{0, false, false, false}, {1, true, false, true}, {2, false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        form->ScriptMode(c.mode)->setChecked(true);
        EXPECT_EQ(form->spnPlayLines1()->isEnabled(), c.lines1);
        EXPECT_EQ(form->spnPlayLines2()->isEnabled(), c.lines2);
        EXPECT_EQ(form->MaintainInstances()->isEnabled(), c.maintain);
    }
    EXPECT_FALSE(form->SkipEveryX()->isEnabled());
    form->cboSkipEvery()->setChecked(true);
    EXPECT_TRUE(form->SkipEveryX()->isEnabled());
    EXPECT_TRUE(form->InfinatePageTime()->isEnabled());
    form->InfinatePageTimes()->setChecked(true);
    EXPECT_FALSE(form->InfinatePageTime()->isEnabled());
    EXPECT_TRUE(form->Script().InfinitePagesAllowed) << "taken at once";
    form->RestrictPageLength()->setChecked(true);
    form->RestrictPageLengthTo()->setValue(33);
    EXPECT_TRUE(form->Script().MaxPageLengthEnabled);
    EXPECT_EQ(form->Script().MaxPageLength, 33);
    form->spnPlayLines2()->setValue(4);
    form->SkipEveryX()->setValue(6);
    form->MaintainInstances()->setChecked(true);
    form->mScriptNotes()->setPlainText(QStringLiteral("Notes & <more>"));
    ASSERT_TRUE(form->SaveClick());
    tVorlaneScript saved;
    ASSERT_TRUE(saved.LoadFromFile(file));
    EXPECT_EQ(saved.Mode, 2);
    EXPECT_EQ(saved.RandomLinesPerLoop, 4);
    EXPECT_TRUE(saved.SkipLoopsEnabled);
    EXPECT_EQ(saved.SkipEvery, 6);
    EXPECT_TRUE(saved.MaintainPosition);
    EXPECT_TRUE(saved.InfinitePagesAllowed);
    EXPECT_TRUE(saved.MaxPageLengthEnabled);
    EXPECT_EQ(saved.MaxPageLength, 33);
    EXPECT_EQ(saved.Notes, "Notes & <more>");
}

TEST_F(ScriptEditTest, TheDescriptionIsLockedWhenNotEditableAndTheCaptionShowsTheName)
{
    const struct {
        bool editable;
        QString caption;
    } cases[] = {{true, "Script Editor: main.vls"}, {false, "Script Editor: Main script"}};
    for (const auto& c : cases) {
        TScriptEdit form;
        ASSERT_TRUE(form.Open(Context(), file, nullptr, c.editable));
        EXPECT_EQ(form.ScriptDesc()->isEnabled(), c.editable);
        EXPECT_EQ(form.lblDesc()->isEnabled(), c.editable);
        EXPECT_EQ(form.HeaderCaption(), c.caption);
        EXPECT_TRUE(form.windowTitle().endsWith(" - Project: Shop"));
        EXPECT_EQ(form.pcMain()->currentIndex(), 1) << "the entries tab comes first";
        EXPECT_EQ(form.ScriptsBeingEdited(), QStringList{"main.vls"});
    }
}

TEST_F(ScriptEditTest, ToolsRunOnlyAfterASaveAndAChangedFileIsReadAgain)
{
    auto form = OpenForm();
    QStringList ran;
    form->RunTool = [&](const QString& program, const QStringList& arguments) {
        ran << QFileInfo(program).fileName() + u' ' + arguments.join(u' ');
        QTest::qWait(20);  // a file time that differs from the saved one
        WriteScript(file, {"P6"});
        QFile f(file);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
        return true;
    };
    testsupport::MessageBoxAnswerer cancel({platform::IDCANCEL});
    form->RunToolClick(TScriptEdit::tTool::Merger);
    EXPECT_TRUE(ran.isEmpty());
    testsupport::MessageBoxAnswerer ok({platform::IDOK});
    form->vtSchedules()->SelectRows({0});
    form->Script().Delete(0);
    form->vtSchedules()->Refill();
    form->RunToolClick(TScriptEdit::tTool::Viewer);
    ASSERT_EQ(ran.size(), 1);
    EXPECT_EQ(ran[0], QStringLiteral("Lectorel %1").arg(project->id));
    EXPECT_EQ(Actions(form->Script()), J({"P6"})) << "the tool's changes are shown";
}

TEST_F(ScriptEditTest, TheScrollHandleMovesTheDisplayByItsDistanceFromRest)
{
    auto form = OpenForm();
    form->resize(1200, 800);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TScrollHandle* handle = form->ScrollHandle();
    const QDateTime start = form->vtSchedules()->DisplayStart();
    EXPECT_EQ(start.date().dayOfWeek(), Qt::Monday);
    EXPECT_EQ(start.time(), QTime(0, 0));
    const int rest = handle->RestPosition();
    ASSERT_GT(rest, 100);
    const QPoint grip(rest + TScrollHandle::kGripWidth / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(handle, grip + QPoint(rest / 2, 0));
    // Half way to the right on the "Month" scale: 50 x 3 hours per tick.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->vtSchedules()->DisplayStart() != start; }, 3000));
    const qint64 moved = start.secsTo(form->vtSchedules()->DisplayStart());
    EXPECT_EQ(moved % (150 * 3600), 0);
    EXPECT_GT(moved, 0);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip + QPoint(rest / 2, 0));
    EXPECT_EQ(handle->Position(), rest);
    EXPECT_EQ(form->DisplayDate()->date(), form->vtSchedules()->DisplayStart().date());
}

TEST_F(ScriptEditTest, TheSplitButtonsRunTheirCommandOnAClickAndOpenTheirMenuOnTheArrow)
{
    auto form = OpenForm();
    form->resize(1280, 720);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    int previews = 0;
    form->ShowPreview = [&](const QString&, int) { ++previews; };
    editLine = [](TVorlaneScriptLine&) { return false; };
    const struct {
        const char* what;
        QAbstractButton* button;
        QMenu* menu;
    } cases[] = {{"Add...", form->btnAdd(), form->AddMenu()}, {"&Preview", form->btnPreview(), form->PreviewMenu()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A click on the button's face: the command, no menu. A menu that opens runs modally until
        // the timer below shuts it.
        bool menuOpened = false;
        auto closeMenu = [&] {
            QTimer::singleShot(300, [&] {
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    menuOpened = popup == c.menu;
                    popup->close();
                }
            });
        };
        closeMenu();
        QTest::mouseClick(c.button, Qt::LeftButton, Qt::NoModifier, QPoint(8, c.button->height() / 2));
        QTest::qWait(400);
        EXPECT_FALSE(menuOpened) << "the button's face opened the menu";
        // On the arrow: the menu, and no command.
        menuOpened = false;
        closeMenu();
        QTest::mouseClick(c.button, Qt::LeftButton, Qt::NoModifier, QPoint(c.button->width() - 4, c.button->height() / 2));
        QTest::qWait(400);
        EXPECT_TRUE(menuOpened) << "the arrow did not open the menu";
    }
    EXPECT_EQ(editorCalls.size(), 1u) << "the click on Add... opens the line editor for a new line";
    if (!editorCalls.empty()) {
        EXPECT_TRUE(editorCalls[0].action.isEmpty());
    }
    EXPECT_EQ(previews, 1) << "the click on Preview previews the whole script";
}

TEST_F(ScriptEditTest, AFileAToolLeftUnreadableIsToldAndKeptUntilTheUserSavesOverIt)
{
    const struct {
        const char* what;
        std::function<void(const QString&)> spoil;
        const char* why;
        bool kept;  // a file is left to keep, so the save asks first
    } cases[] = {
        {"emptied", [](const QString& path) { QFile(path).resize(0); }, "it is empty", true},
        {"not a script", [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("<vorlanescript><line");
         }, "", true},
        {"deleted", [](const QString& path) { QFile::remove(path); }, "it does not exist", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteScript(file, {"P1", "P2", "P3", "P4", "P5"});
        auto form = OpenForm();
        form->vtSchedules()->SelectRows({1, 2});
        QByteArray spoilt;
        form->RunTool = [&](const QString&, const QStringList&) {
            c.spoil(file);
            QFile f(file);
            // A tool runs for a while: its file is dated later than the save before it, even
            // where both fall into one millisecond here.
            if (f.exists() && f.open(QIODevice::ReadWrite)) {
                spoilt = f.readAll();
                f.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime);
            }
            return true;
        };
        {
            testsupport::MessageBoxAnswerer ok({platform::IDOK});
            form->RunToolClick(TScriptEdit::tTool::Randomiser);
            ASSERT_EQ(ok.Asked().size(), 2) << "the question before the tool, then the warning";
            EXPECT_EQ(ok.Asked()[1].caption, "Warning");
            EXPECT_TRUE(ok.Asked()[1].text.startsWith(QStringLiteral("The script file \"main.vls\" was changed by the Script "
                                                                     "Randomiser, but it can no longer be read: ")))
                << ok.Asked()[1].text.toStdString();
            EXPECT_TRUE(ok.Asked()[1].text.contains(QLatin1String(c.why)));
        }
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(Actions(form->Script()), J({"P1", "P2", "P3", "P4", "P5"}));
        EXPECT_EQ(Texts(*form).size(), 5);
        EXPECT_EQ(form->ScriptDesc()->text(), "Main script");
        form->vtSchedules()->grab();  // the rows still draw their lines
        if (c.kept) {
            testsupport::MessageBoxAnswerer no({platform::IDNO});
            EXPECT_FALSE(form->SaveClick());
            ASSERT_EQ(no.Asked().size(), 1);
            EXPECT_EQ(no.Asked()[0].caption, "Save Changes");
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), spoilt) << "No keeps the file as the tool left it";
            EXPECT_TRUE(form->isVisible());
        }
        testsupport::MessageBoxAnswerer yes({platform::IDYES});
        ASSERT_TRUE(form->SaveClick());
        EXPECT_EQ(yes.Asked().size(), c.kept ? 1 : 0);
        EXPECT_EQ(SavedActions(), J({"P1", "P2", "P3", "P4", "P5"})) << "the save writes the whole script";
    }
}

TEST_F(ScriptEditTest, UpAndDownOnAnEmptyGridChangeNothing)
{
    WriteScript(file, {});
    auto form = OpenForm();
    TScriptGrid* grid = form->vtSchedules();
    grid->setFocus();
    QSignalSpy changes(grid, &TScriptGrid::selectionChanged);
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Up})
        QTest::keyClick(grid, key);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(grid->SelectedRows().isEmpty());
    // With lines the keys move the selection, and stop at the ends.
    std::vector<std::unique_ptr<TVorlaneScriptLine>> lines;
    for (const char* id : {"P1", "P2"}) {
        lines.push_back(std::make_unique<TVorlaneScriptLine>());
        lines.back()->SetPageID(QString::fromLatin1(id));
    }
    form->InsertLines(std::move(lines));
    grid->SelectRows({0});
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down})
        QTest::keyClick(grid, key);
    EXPECT_EQ(grid->SelectedRows(), QList<int>{1});
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up})
        QTest::keyClick(grid, key);
    EXPECT_EQ(grid->SelectedRows(), QList<int>{0});
}

TEST_F(ScriptEditTest, LinesAddedForSeveralPagesAreSavedAsTheRealLineEditorShowedThem)
{
    const struct {
        const char* what;
        bool untickLocked;
        bool savedLocked;
    } cases[] = {{"as offered", false, true}, {"unticked", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteScript(file, {"P1"});
        EditorSettings().LockScriptsByDefault = true;
        TScriptEdit form;  // the real line editor
        ASSERT_TRUE(form.Open(Context(), file, nullptr, true));
        form.PickPagesOrScripts = [](bool, QStringList& chosen) {
            chosen = {"P2", "P3"};
            return true;
        };
        bool shown = false, lockedShown = false, showRowShown = true;
        testsupport::WhenModalOpens([&](QWidget* modal) {
            auto* editor = qobject_cast<TScrLineEdit*>(modal);
            ASSERT_NE(editor, nullptr);
            shown = true;
            lockedShown = editor->chbxLineLocked()->isChecked();
            showRowShown = false;
            for (QLabel* label : editor->findChildren<QLabel*>())
                showRowShown = showRowShown || (label->text() == "Show:" && label->isVisible());
            if (c.untickLocked)
                editor->chbxLineLocked()->setChecked(false);
            editor->btnOK()->click();
        });
        form.AddPagesClick(false);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(lockedShown) << "new lines are offered locked";
        EXPECT_FALSE(showRowShown) << "the action is hidden for several pages, and its row with it";
        ASSERT_TRUE(form.SaveClick());
        tVorlaneScript saved;
        ASSERT_TRUE(saved.LoadFromFile(file));
        ASSERT_EQ(Actions(saved), J({"P1", "P2", "P3"}));
        EXPECT_EQ(saved.GetLine(1)->Locked, c.savedLocked);
        EXPECT_EQ(saved.GetLine(2)->Locked, c.savedLocked);
        EXPECT_FALSE(saved.GetLine(0)->Locked) << "the line that was there keeps its own";
    }
}

TEST_F(ScriptEditTest, MediaMakesEachPagesThumbnailAndLengthWithoutANewEditDateThenAddsItsLines)
{
    // Two pages of known colour and length, last edited long ago; "P6" takes its length from its time.
    const QString oldEdit = QStringLiteral("2020-01-02 03:04:05");
    for (const char* id : {"P2", "P6"}) {
        tVorlaneProduct* page = pages->GetItem(pages->IndexOfPageId(QString::fromLatin1(id)));
        page->width = 320;
        page->height = 180;
        page->background = QStringLiteral("colour:%1").arg(0x0000FF);  // red, as $BBGGRR
        page->time = 25;
        ASSERT_TRUE(page->Save());
    }
    ASSERT_TRUE(Exec(QStringLiteral("update products set editdate=\"%1\", approxlength=0").arg(oldEdit)));
    pages->LoadProject(project->id);
    const struct {
        const char* what;
        bool editorOk;
        QStringList lines;
    } cases[] = {{"line editor cancelled", false, J({"P1", "P2", "P3", "P4", "P5"})},
                 {"line editor confirmed", true, J({"P1", "P2", "P3", "P4", "P5", "P2", "P6"})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        editorCalls.clear();
        auto form = OpenForm();
        form->MakeNewPages = [](QStringList& made) {
            made = {"P2", "No such page", "P6"};
            return true;
        };
        editLine = [&](TVorlaneScriptLine& line) {
            line.OverrideSeconds = 31;
            return c.editorOk;
        };
        form->vtSchedules()->SelectRows({});
        form->AddMediaClick();
        ASSERT_EQ(editorCalls.size(), 1u) << "one line editor for all the pages made";
        EXPECT_EQ(editorCalls[0].action, "JP2");
        EXPECT_TRUE(editorCalls[0].hideAction);
        EXPECT_EQ(Actions(form->Script()), c.lines);
        // The pages stay saved even when no line is added: length stored, edit date as it was.
        EXPECT_EQ(Column(QStringLiteral("select approxlength from products where bar in (\"P2\",\"P6\") order by bar")),
                  (QStringList{"25", "25"}));
        EXPECT_EQ(Column(QStringLiteral("select editdate from products where bar in (\"P2\",\"P6\") order by bar")),
                  (QStringList{oldEdit, oldEdit}));
    }
    // The thumbnails were drawn from the pages: red all over.
    auto thumbnails = CreatePageThumbnailManager(nullptr, *project, false, 96, 96);
    for (const char* id : {"P2", "P6"}) {
        const QImage thumbnail(thumbnails->ThumbnailFileName(QString::fromLatin1(id)));
        ASSERT_FALSE(thumbnail.isNull()) << id;
        const QColor middle = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
        EXPECT_GT(middle.red(), 220) << id;
        EXPECT_LT(middle.green() + middle.blue(), 40) << id;
    }
}

TEST_F(ScriptEditTest, TheScaleAndIconModeComeFromTheRegistryWhichTheFormNeverWrites)
{
    const QString key = QStringLiteral("Software\\Quenlow\\Vorlane\\ScriptEditor");
    const struct {
        const char* what;
        bool present;
        int scale, mode;
        int shownScale, shownMode, rowHeight;
    } cases[] = {
        {"no values", false, 0, 0, 0, 1, 35},
        {"day, large", true, 1, 3, 1, 3, 99},
        {"month, normal", true, 0, 0, 0, 0, 19},
        {"out of range", true, 7, -2, 1, 0, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            platform::Registry registry(platform::RootKey::HKEY_CURRENT_USER);
            ASSERT_TRUE(registry.OpenKey(key, true));
            for (const auto& [name, value] : {std::pair{"DisScale", c.scale}, std::pair{"IconMode", c.mode}}) {
                if (c.present)
                    registry.WriteInteger(QString::fromLatin1(name), value);
                else
                    registry.DeleteValue(QString::fromLatin1(name));
            }
        }
        auto form = OpenForm();
        EXPECT_EQ(form->cboScale()->currentIndex(), c.shownScale);
        EXPECT_EQ(int(form->vtSchedules()->Scale()), c.shownScale);
        EXPECT_EQ(form->ViewMode(), c.shownMode);
        EXPECT_EQ(form->vtSchedules()->RowHeight(), c.rowHeight);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(form->IconMenu()->actions()[i]->isChecked(), i == c.shownMode) << i;
        // Choosing others is for this form only.
        form->IconMenu()->actions()[2]->trigger();
        form->cboScale()->setCurrentIndex(1 - c.shownScale);
        EXPECT_EQ(form->vtSchedules()->RowHeight(), 67);
        ASSERT_TRUE(form->SaveClick());
        platform::Registry registry(platform::RootKey::HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKeyReadOnly(key));
        EXPECT_EQ(registry.ValueExists(QStringLiteral("DisScale")), c.present);
        EXPECT_EQ(registry.ValueExists(QStringLiteral("IconMode")), c.present);
        if (c.present) {
            EXPECT_EQ(registry.ReadInteger(QStringLiteral("DisScale")), c.scale);
            EXPECT_EQ(registry.ReadInteger(QStringLiteral("IconMode")), c.mode);
        }
    }
}

TEST_F(ScriptEditTest, TheTickBoxDeleteCtrlAAndEnterInTheGrid)
{
    for (int i = 0; i < pages->Count(); ++i)
        pages->GetItem(i)->time = 10;
    auto form = OpenForm();
    form->resize(1280, 720);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TScriptGrid* grid = form->vtSchedules();
    QWidget* rows = grid->viewport();
    auto tickOf = [&](int row) {
        const QRect r = grid->RowRect(row);
        return QPoint(5 + TScriptGrid::kTickSize / 2, r.top() + r.height() / 2);
    };

    // The tick box switches its line, the play time follows, and the selection stays as it was.
    grid->SelectRows({0});
    const QString before = form->lblPlayTime()->text();
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, tickOf(2));
    EXPECT_FALSE(form->Script().GetLine(2)->Enabled);
    EXPECT_NE(form->lblPlayTime()->text(), before) << "a line switched off no longer counts";
    EXPECT_EQ(grid->SelectedRows(), QList<int>{0});
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, tickOf(2));
    EXPECT_TRUE(form->Script().GetLine(2)->Enabled);
    EXPECT_EQ(form->lblPlayTime()->text(), before);
    // Beside the tick box (past its width and 8 pixels more) a click selects instead.
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, tickOf(2) + QPoint(TScriptGrid::kTickSize + 10, 0));
    EXPECT_TRUE(form->Script().GetLine(2)->Enabled);
    EXPECT_EQ(grid->SelectedRows(), QList<int>{2});

    // Ctrl+A selects every row; Enter edits the first of them as several lines.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedRows(), (QList<int>{0, 1, 2, 3, 4}));
    editLine = [](TVorlaneScriptLine&) { return false; };
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(editorCalls.size(), 1u);
    EXPECT_EQ(editorCalls[0].action, "JP1");
    EXPECT_TRUE(editorCalls[0].several);

    // Delete asks; No keeps the lines, Yes removes the selected ones.
    grid->SelectRows({1, 3});
    {
        testsupport::MessageBoxAnswerer no({platform::IDNO});
        QTest::keyClick(grid, Qt::Key_Delete);
        ASSERT_EQ(no.Asked().size(), 1);
        EXPECT_EQ(no.Asked()[0].text, "Are you sure to delete selected line(s)?");
        EXPECT_EQ(no.Asked()[0].caption, "Delete lines");
    }
    EXPECT_EQ(form->Script().Count(), 5);
    testsupport::MessageBoxAnswerer yes({platform::IDYES});
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(Actions(form->Script()), J({"P1", "P3", "P5"}));
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(form->btnAdd()->text(), "&Add...") << "nothing is selected after the delete";
}

TEST_F(ScriptEditTest, LooksRight)
{
    // Lines with a rhythm of their own, so the timeline shows all three states.
    {
        tVorlaneScript script;
        ASSERT_TRUE(script.LoadFromFile(file));
        script.GetLine(1)->DaysOfWeek[1] = false;  // not on Sundays
        script.GetLine(1)->DaysOfWeek[7] = false;
        for (int q = 0; q < 36; ++q)
            script.GetLine(2)->QuarterHours[size_t(q)] = false;  // mornings off
        script.GetLine(3)->Enabled = false;
        script.GetLine(4)->SetPageID(QStringLiteral("A page ID that no page of the project has at all"));
        ASSERT_TRUE(script.SaveToFile(file));
    }
    auto form = OpenForm();
    form->resize(1280, 720);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->vtSchedules()->SelectRows({1});
    const struct {
        const char* name;
        tTimeScale scale;
        int mode;
        QTime start;
    } shots[] = {{"script_edit_month", tTimeScale::Month, 1, QTime(0, 0)},
                 {"script_edit_day", tTimeScale::Day, 0, QTime(7, 30)},
                 {"script_edit_large", tTimeScale::Month, 3, QTime(0, 0)}};
    // What a person sees in the timeline: the colour near the top of a cell (the gradients'
    // top colours, as $BBGGRR: active $00A000, selected active $00D000, inactive $F0F0F0,
    // selected inactive $C0C0C0) and near its bottom (partially active ends in $00A000).
    struct Cell {
        int row, cell;
        bool nearBottom;
        QRgb colour;
    };
    const QRgb green = qRgb(0, 0xA0, 0), selectedGreen = qRgb(0, 0xD0, 0), grey = qRgb(0xF0, 0xF0, 0xF0),
               selectedGrey = qRgb(0xC0, 0xC0, 0xC0);
    auto cellColours = [&](const QList<Cell>& cells) {
        const QImage shown = form->vtSchedules()->viewport()->grab().toImage();
        const int height = form->vtSchedules()->RowHeight();
        for (const Cell& c : cells) {
            const int x = form->vtSchedules()->TimelineLeft() + c.cell * kTimelineCellWidth + kTimelineCellWidth / 2;
            const int y = c.row * height + (c.nearBottom ? height - 3 : 1);
            const QColor seen = shown.pixelColor(x, y);
            const QColor wanted(c.colour);
            EXPECT_LE(std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green()) +
                          std::abs(seen.blue() - wanted.blue()),
                      36)
                << "row " << c.row << " cell " << c.cell << " shows " << seen.name().toStdString() << ", not "
                << wanted.name().toStdString();
        }
    };
    for (const auto& s : shots) {
        form->SetScale(s.scale);
        form->SetViewMode(s.mode);
        form->DisplayTime()->setTime(s.start);
        QCoreApplication::processEvents();
        EXPECT_FALSE(testsupport::SaveScreenshot(form.get(), QString::fromLatin1(s.name)).isEmpty());
        if (s.scale == tTimeScale::Month) {
            // From a Monday: row 0 plays every day, row 1 (selected) not at weekends, row 2 not in
            // the mornings (so every day changes), row 3 is switched off.
            cellColours({{0, 0, false, green},       {0, 5, false, green},         {1, 0, false, selectedGreen},
                         {1, 5, false, selectedGrey}, {1, 6, false, selectedGrey}, {1, 7, false, selectedGreen},
                         {2, 0, false, grey},         {2, 0, true, green},         {3, 0, false, grey}});
        } else {
            // Quarter hours from 07:30 on Monday: row 2 starts at 09:00, the sixth cell.
            cellColours({{0, 0, false, green}, {2, 0, false, grey}, {2, 5, false, grey}, {2, 6, false, green}});
        }
    }
    form->pcMain()->setCurrentIndex(0);
    EXPECT_FALSE(testsupport::SaveScreenshot(form.get(), QStringLiteral("script_edit_settings")).isEmpty());

    // The messages as a person sees them: an end date in the past, and a script someone holds.
    form->pcMain()->setCurrentIndex(1);
    form->EditLine = [&](TVorlaneScriptLine& line, QStringList* editing, bool, bool) {
        TScrLineEdit editor(form.get());
        editor.Fill(durations.get(), project, pages, line, editing, nullptr);
        editor.EndDateEn()->setChecked(true);
        editor.EndDate()->setDate(QDate::currentDate().addDays(-3));
        testsupport::WhenModalOpens([](QWidget* box) {
            testsupport::SaveScreenshot(box, QStringLiteral("script_edit_out_of_date"));
            box->close();
        });
        editor.OkClick();
        return editor.result() == QDialog::Accepted;
    };
    form->vtSchedules()->SelectRows({0});
    form->EditLineClick();
    form.reset();
    QString ignored;
    ASSERT_TRUE(TakeFileLock(file, QStringLiteral("Alice"), ignored));
    testsupport::WhenModalOpens([](QWidget* box) {
        testsupport::SaveScreenshot(box, QStringLiteral("script_edit_locked"));
        box->close();
    });
    TScriptEdit locked;
    EXPECT_FALSE(locked.Open(Context(), file, nullptr, true));
    ReleaseFileLock(file);
}

}  // namespace
