// What the script editor does through the links its set-up installs: the main window's "Edit"
// opens the real script edit form on the chosen script, and the program's message boxes take the
// task-dialog form.
#include "scripteditor/scriptform/ScrivaneSetUp.h"

#include "core/controls/dialogs/VistaAltFixUnit.h"
#include "editor/library/EditorSettings.h"
#include "editor/pages/testdata/PagesDatabase.h"
#include "platform/gui/MessageBox.h"
#include "scripteditor/ScriptSelector.h"
#include "scripteditor/lines/DateTimeToggle.h"
#include "scripteditor/lines/ScrLinEd.h"
#include "scripteditor/scriptform/ScriptEdit.h"
#include "scripteditor/scriptform/ScriptGrid.h"
#include "scripteditor/testdata/ScriptProjectTest.h"
#include "scripts/VorlaneScriptEngine.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ScrivaneSetUpTest : public tScriptProjectTest<PagesDatabaseTest> {
protected:
    void SetUp() override
    {
        PagesDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        // The script editor logs in where the editor's settings say.
        MakeScriptProject(QStringLiteral("setupscripts"));
        if (HasFatalFailure())
            return;
        SetUpScrivane();
    }
    void TearDown() override
    {
        SetScriptEditFormOpener({});
        platform::SetMessageBoxPresenter({});
        platform::SetMessageBoxWitness({});
        PagesDatabaseTest::TearDown();
    }
};

TEST_F(ScrivaneSetUpTest, EditOpensTheScriptEditFormOnTheScript)
{
    tVorlaneScript script;
    script.Name = QStringLiteral("Morning loop");
    ASSERT_TRUE(script.SaveToFile(folder + QStringLiteral("morning.vls")));
    TScriptSelector form;
    ASSERT_EQ(form.Open(QString::number(projectId), QStringLiteral("bob"), QStringLiteral("pw")), TScriptSelector::tOpenResult::Opened);
    QString shownCaption;
    QString shownName;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* edit = qobject_cast<TScriptEdit*>(modal);
            ASSERT_NE(edit, nullptr);
            shownCaption = edit->windowTitle();
            shownName = edit->Script().Name;
            edit->reject();
        },
        15000, "TScriptEdit");
    // Closing the form asks whether changes may be lost.
    testsupport::MessageBoxAnswerer discard({platform::IDOK});
    QString description;
    EXPECT_FALSE(form.EditScript(folder + QStringLiteral("morning.vls"), description)) << "closed without saving";
    EXPECT_EQ(shownCaption, QStringLiteral("Script Editor - Project: Shop"));
    EXPECT_EQ(shownName, QStringLiteral("Morning loop"));
}

// The script edit form as the program opens it: a script of two page lines, the form handed to
// check, then closed without saving.
void ScrivaneSetUpTestOpenForm(const QString& folder, const std::function<void(TScriptEdit&)>& check)
{
    tVorlaneScript script;
    script.Name = QStringLiteral("Keys");
    for (const char* id : {"P1", "P1"}) {
        auto line = std::make_unique<TVorlaneScriptLine>();
        line->SetPageID(QString::fromLatin1(id));
        script.AddLine(std::move(line));
    }
    ASSERT_TRUE(script.SaveToFile(folder + QStringLiteral("keys.vls")));
    TScriptSelector selector;
    bool checked = false;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* edit = qobject_cast<TScriptEdit*>(modal);
            if (edit) {
                check(*edit);
                checked = true;
            }
            modal->close();
        },
        15000, "TScriptEdit");
    testsupport::MessageBoxAnswerer discard({platform::IDOK, platform::IDOK});
    QString description;
    selector.EditScript(folder + QStringLiteral("keys.vls"), description);
    EXPECT_TRUE(checked) << "the script edit form did not open";
}

// Tab leaves the notes for the next control, Ctrl+Tab types a tab; the first button of the row
// below the grid is renamed "&Insert..." while rows are selected, and nothing of the row moves.
TEST_F(ScrivaneSetUpTest, TheScriptFormByTheKeyboardAndItsSteadyButtonRow)
{
    TScriptSelector form;
    ASSERT_EQ(form.Open(QString::number(projectId), QStringLiteral("bob"), QStringLiteral("pw")), TScriptSelector::tOpenResult::Opened);
    ScrivaneSetUpTestOpenForm(folder, [](TScriptEdit& edit) {
        QPlainTextEdit* notes = edit.mScriptNotes();
        edit.pcMain()->setCurrentWidget(notes->parentWidget()->parentWidget());
        QApplication::processEvents();
        notes->setFocus();
        ASSERT_EQ(edit.focusWidget(), notes);
        QTest::keyClick(notes, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(notes->toPlainText(), QStringLiteral("\t"));
        QTest::keyClick(notes, Qt::Key_Tab);
        EXPECT_NE(edit.focusWidget(), notes) << "Tab stayed in the notes";
        EXPECT_EQ(notes->toPlainText(), QStringLiteral("\t"));

        edit.pcMain()->setCurrentWidget(edit.btnAdd()->parentWidget());
        QApplication::processEvents();
        QToolButton* add = edit.btnAdd();
        const QRect addBefore = add->geometry();
        const QRect editBefore = edit.btnEdit()->geometry();
        edit.vtSchedules()->SelectRows({1});
        QApplication::processEvents();
        EXPECT_EQ(add->text(), QStringLiteral("&Insert..."));
        EXPECT_EQ(add->geometry(), addBefore);
        EXPECT_EQ(edit.btnEdit()->geometry(), editBefore);
        // The longer name has room: its width holds the text and the menu arrow.
        EXPECT_GE(add->width(), add->fontMetrics().horizontalAdvance(QStringLiteral("Insert...")) + 16);
    });
}

// The schedule grids of the line editor opened from the form's "&Edit Line...": every cell shows
// its label, its bar and its whole mark, none of them under the grid's scroll bar.
TEST_F(ScrivaneSetUpTest, TheLineEditorShowsItsGridCellsWhole)
{
    TScriptSelector form;
    ASSERT_EQ(form.Open(QString::number(projectId), QStringLiteral("bob"), QStringLiteral("pw")), TScriptSelector::tOpenResult::Opened);
    int gridsSeen = 0;
    ScrivaneSetUpTestOpenForm(folder, [&](TScriptEdit& edit) {
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* lines = static_cast<TScrLineEdit*>(modal);
                lines->btnAdvanced()->click();
                QApplication::processEvents();
                testsupport::SaveScreenshot(lines, QStringLiteral("scrivane_line_editor_grids"));
                for (TDateTimeToggle* grid : {lines->Times(), lines->WeekDays(), lines->Weeks()}) {
                    SCOPED_TRACE(grid->Mode());
                    ASSERT_TRUE(grid->isVisible());
                    const QImage shot = grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
                    // The cells end where the scroll bar begins, or at the frame.
                    const int bottom = grid->ScrollBar()->isVisible() ? grid->ScrollBar()->geometry().top() : grid->height() - 1;
                    // The first cell: the rows of its bar (green: every cell is on), the rows
                    // of its white mark on the bar, and the dark ink of its labels above the mark
                    // (rows that are lines across the cell left out).
                    const int width = grid->CellWidth();
                    int markTop = -1, markBottom = -1, barRows = 0, ink = 0;
                    for (int y = 1; y < bottom; ++y) {
                        int green = 0, white = 0;
                        for (int x = 2; x < width - 2; ++x) {
                            const QColor c(shot.pixel(x, y));
                            green += c.green() > 50 && c.red() < 40 && c.blue() < 40;
                            white += c.red() > 235 && c.green() > 235 && c.blue() > 235;
                        }
                        barRows += green > 0;
                        if (green > 0 && white > 0) {
                            markTop = markTop < 0 ? y : markTop;
                            markBottom = y;
                        }
                    }
                    for (int y = 1; y < markTop - 2; ++y) {
                        int dark = 0;
                        for (int x = 1; x < width - 2; ++x)
                            dark += qGray(shot.pixel(x, y)) < 90;
                        if (dark < (width - 3) / 2)
                            ink += dark;
                    }
                    EXPECT_GE(barRows, 14) << "the bar is cut";
                    EXPECT_GE(markBottom - markTop + 1, 8) << "the mark is cut";
                    EXPECT_GE(ink, 4) << "the cell's label is missing";
                    // The mark is 14 pixels high and sits on its bar, all above the scroll bar.
                    EXPECT_GE(bottom - markTop, 14);
                    ++gridsSeen;
                }
                lines->reject();
            },
            10000, "TScrLineEdit");
        edit.vtSchedules()->SelectRows({0});
        edit.btnEdit()->click();
    });
    EXPECT_EQ(gridsSeen, 3);
}

TEST_F(ScrivaneSetUpTest, MessageBoxesTakeTheTaskDialogForm)
{
    QStringList buttons;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* box = qobject_cast<TTaskDialog*>(modal);
            ASSERT_NE(box, nullptr);
            for (QPushButton* b : box->Buttons)
                buttons << b->text();
            box->Buttons.first()->click();
        },
        5000, "TTaskDialog");
    EXPECT_EQ(platform::MessageBox(nullptr, QStringLiteral("Delete selected scripts? Are you sure?"),
                                   QStringLiteral("Delete Scripts"), platform::MB_OKCANCEL | platform::MB_ICONQUESTION),
              platform::IDOK);
    EXPECT_EQ(buttons, (QStringList{"OK", "Cancel"}));
}

// "Media..." of the Add menu, left with Escape in the media selector: nothing is added and the
// pointer is the ordinary one again, over the form and over the dialogs opened after it.
TEST_F(ScrivaneSetUpTest, EscapeInTheMediaSelectorLeavesNoBusyPointer)
{
    const QString media = testsupport::MakeTempFolder(QStringLiteral("escapemedia")) + u'/';
    for (const char* name : {"one.png", "two.png"}) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(media + QString::fromLatin1(name)));
    }
    ASSERT_TRUE(Exec(QStringLiteral("update projects set media=\"%1\" where id=%2").arg(media).arg(projectId)));
    TScriptSelector form;
    ASSERT_EQ(form.Open(QString::number(projectId), QStringLiteral("bob"), QStringLiteral("pw")), TScriptSelector::tOpenResult::Opened);
    bool selectorShown = false;
    QString pointerAfter = QStringLiteral("not checked");
    int linesAfter = -1;
    tVorlaneScript script;
    script.Name = QStringLiteral("Media");
    ASSERT_TRUE(script.SaveToFile(folder + QStringLiteral("media.vls")));
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* edit = qobject_cast<TScriptEdit*>(modal);
            ASSERT_NE(edit, nullptr);
            testsupport::WhenModalOpens(
                [&](QWidget* selector) {
                    selectorShown = true;
                    // Its listing and thumbnails under way, as a person sees it before Escape.
                    QTest::qWait(1500);
                    QTest::keyClick(selector->focusWidget() ? selector->focusWidget() : selector, Qt::Key_Escape);
                },
                15000, "TMediaSelector");
            for (QAction* action : edit->AddMenu()->actions())
                if (action->text() == QLatin1String("&Media..."))
                    action->trigger();
            QApplication::processEvents();
            const QCursor* pointer = QApplication::overrideCursor();
            pointerAfter = pointer ? QStringLiteral("override shape %1").arg(int(pointer->shape())) : QString();
            linesAfter = edit->Script().Count();
            edit->reject();
        },
        15000, "TScriptEdit");
    testsupport::MessageBoxAnswerer discard({platform::IDOK, platform::IDOK});
    QString description;
    form.EditScript(folder + QStringLiteral("media.vls"), description);
    EXPECT_TRUE(selectorShown) << "the media selector did not open";
    EXPECT_EQ(pointerAfter, QString());
    EXPECT_EQ(linesAfter, 0);
}

}  // namespace
