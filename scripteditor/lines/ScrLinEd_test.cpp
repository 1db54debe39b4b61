// The script line editor over a real project on vlndb, driven offscreen: filling and storing
// each kind of line, several lines at once, line identities, the date warnings, loops, the
// enabling rules and the page look-up.
#include "scripteditor/lines/ScrLinEd.h"

#include "core/model/testdata/ModelDatabase.h"
#include "editor/library/EditorSettings.h"
#include "core/controls/forms/HintPause.h"
#include "scripteditor/lines/DateTimeToggle.h"
#include "scripts/DurationCalculator.h"
#include "platform/gui/MessageBox.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"
#include "testsupport/env/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QHelpEvent>
#include <QToolTip>

#include "testsupport/env/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Drives the script line editor without ever running it modally. Each test gets a saved project
// with the pages P1 and P2, whose scripts folder is a fresh temporary folder, and a duration
// manager over that same folder. A test fills an editor from a line with Fill, works its controls
// through the accessors, and then reads the controls, the dialog's result or a line written by
// Store. OkClick and Store are separate steps here: the first only checks and closes, the second
// only copies values out.
class LineEditTest : public ModelDatabaseTest {
protected:
    // The base fixture comes first because the project and the session used below depend on it. A
    // failed ASSERT here also keeps the test body from running, so tests may use project and pages
    // without checking them for null.
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        // The slash at the end is needed: WriteScript and the path checks form a file's path as
        // folder + name.
        folder = testsupport::MakeTempFolder(QStringLiteral("linescripts")) + u'/';
        project = AddProjectWithPages(QStringLiteral("Lines"), {"P1", "P2"});
        ASSERT_NE(project, nullptr);
        // The project and the duration manager must name the same folder, so that scripts written
        // by a test are found whichever of the two the editor goes through.
        project->scripts = folder;
        ASSERT_TRUE(project->Save());
        pages = session->GetProductList(project->id);
        ASSERT_NE(pages, nullptr);
        durations = std::make_unique<TProjectDurationManager>(folder, nullptr);
    }
    // Writes a script file with one sub-script line for each name in subScripts. The description
    // becomes the script's own Name, which is separate from its file name and is the text the
    // look-up puts in the caption. The ASSERT at the end leaves only this helper, so the calling
    // test goes on after a failure.
    void WriteScript(const QString& name, const QString& description, const QStringList& subScripts = {})
    {
        tVorlaneScript script;
        script.Name = description;
        for (const QString& sub : subScripts) {
            auto line = std::make_unique<TVorlaneScriptLine>();
            line->SetSubScript(sub);
            script.AddLine(std::move(line));
        }
        ASSERT_TRUE(script.SaveToFile(folder + name));
    }
    // Fills an editor for the line; the caller presses its buttons.
    void Fill(TScrLineEdit& editor, TVorlaneScriptLine& line, QStringList* editing = nullptr)
    {
        // The line is passed by reference and Fill may change it: an empty identity is replaced
        // during the call. No user settings are given.
        editor.Fill(durations.get(), project, pages, line, editing, nullptr);
    }

    QString folder;
    tVorlaneProject* project = nullptr;
    tVorlaneProductList* pages = nullptr;
    // Editors receive only the raw pointer. They are locals of the test bodies, so they are gone
    // before the fixture releases the manager.
    std::unique_ptr<TProjectDurationManager> durations;
};

// Fills an editor from a page line, a sub-script line and an automatic line, and stores each into
// a new line. Because the target starts with default values, a setting that differs from its
// default matches only if Store really wrote it.
TEST_F(LineEditTest, EachKindOfLineFillsAndStoresUnchanged)
{
    TVorlaneScriptLine pageLine;
    pageLine.SetPageID(QStringLiteral("P2"));
    // All cells are cleared first so that only the few set below are on. Comparing whole arrays
    // then reveals a cell that moved by one place or was switched on by mistake.
    pageLine.DaysOfWeek.fill(false);
    pageLine.QuarterHours.fill(false);
    pageLine.WeeksOfYear.fill(false);
    pageLine.OverrideDuration = true;
    pageLine.OverrideSeconds = 45;
    pageLine.MaxRunsEnabled = true;
    pageLine.MaxRunCount = 3;
    pageLine.Locked = true;
    pageLine.DaysOfWeek[1] = true;  // Sunday
    // Days are counted from 1, so 7 is the last one, Saturday. With 1 and 7 set, both ends of the
    // range are covered.
    pageLine.DaysOfWeek[7] = true;
    pageLine.QuarterHours[0] = true;
    // Quarter hours are numbered through the day as hour * 4 + quarter: 23 * 4 + 3 = 95 is the
    // last one, read back below as Quarter(23, 3).
    pageLine.QuarterHours[95] = true;
    pageLine.WeeksOfYear[52] = true;
    pageLine.Start = {QDate(2030, 1, 2), QTime(8, 15), true};
    pageLine.End = {QDate(2031, 3, 4), QTime(17, 45), true};
    pageLine.LineID = QStringLiteral("{FIXED}");
    TVorlaneScriptLine scriptLine;
    scriptLine.SetSubScript(QStringLiteral("sub.vls"));
    scriptLine.LineID = QStringLiteral("{S}");
    TVorlaneScriptLine autoLine;
    tAutoLineSettings settings;
    settings.Kind = 2;
    settings.ScriptName = QStringLiteral("pool.vls");
    settings.Values[3] = 12;
    // The settings travel inside the line's Action, while the variables set below are separate
    // members of the line. The round trip therefore has to preserve both.
    EncodeAutoLineSettings(autoLine, settings);
    autoLine.LineID = QStringLiteral("{A}");
    autoLine.Variables.SetVariable = true;
    autoLine.VariableList = {"x", "y"};
    // The rows hold pointers because Fill needs a line it can change, and the comparisons below
    // read that same line afterwards.
    const struct {
        const char* what;
        TVorlaneScriptLine* line;
        int mode;
        QString display;
    } cases[] = {
        {"page", &pageLine, TScrLineEdit::mPage, "P2"},
        {"script", &scriptLine, TScrLineEdit::mScript, "sub.vls"},
        {"auto", &autoLine, TScrLineEdit::mAuto, "Random Script Page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScrLineEdit editor;
        Fill(editor, *c.line);
        EXPECT_EQ(editor.Mode()->currentIndex(), c.mode);
        EXPECT_EQ(editor.Display()->text(), c.display);
        TVorlaneScriptLine out;
        editor.Store(out);
        EXPECT_EQ(out.Action, c.line->Action) << "an \"A\" line is encoded again unchanged";
        EXPECT_EQ(out.LineID, c.line->LineID);
        EXPECT_EQ(out.Start, c.line->Start);
        EXPECT_EQ(out.End, c.line->End);
        EXPECT_EQ(out.DaysOfWeek, c.line->DaysOfWeek);
        EXPECT_EQ(out.QuarterHours, c.line->QuarterHours);
        EXPECT_EQ(out.WeeksOfYear, c.line->WeeksOfYear);
        EXPECT_EQ(out.OverrideDuration, c.line->OverrideDuration);
        EXPECT_EQ(out.MaxRunsEnabled, c.line->MaxRunsEnabled);
        EXPECT_EQ(out.Locked, c.line->Locked);
        EXPECT_EQ(out.Variables, c.line->Variables);
        EXPECT_EQ(out.VariableList, c.line->VariableList);
    }
    // The grids show the line's cells where the line keeps them.
    TScrLineEdit editor;
    Fill(editor, pageLine);
    EXPECT_TRUE(editor.WeekDays()->WeekDay(1));
    EXPECT_FALSE(editor.WeekDays()->WeekDay(2));
    // Quarter 95 of the line must appear at hour 23, quarter 3, while its neighbour 94, which is
    // Quarter(23, 2), stays off. The pair of weeks 52 and 51 guards against a shift by one in the
    // same way.
    EXPECT_TRUE(editor.Times()->Quarter(23, 3));
    EXPECT_TRUE(editor.Weeks()->Week(52));
    EXPECT_FALSE(editor.Weeks()->Week(51));
    EXPECT_FALSE(editor.Times()->Quarter(23, 2));
    EXPECT_EQ(editor.TimeOverride()->value(), 45);
}

// With several lines the editor holds only shared timing: the controls of the action are disabled,
// the name is left blank, and Store must not touch the action of the line it writes to.
TEST_F(LineEditTest, SeveralLinesKeepTheirActionsAndOpenAdvanced)
{
    TVorlaneScriptLine line;
    line.SetPageID(QStringLiteral("P1"));
    TScrLineEdit editor;
    // Has to be set before Fill, which decides from it whether to open the schedule and whether to
    // show the action.
    editor.SeveralLines = true;
    Fill(editor, line);
    EXPECT_TRUE(editor.AdvancedOpen());
    EXPECT_FALSE(editor.Mode()->isEnabled());
    EXPECT_FALSE(editor.Display()->isEnabled());
    EXPECT_TRUE(editor.Display()->text().isEmpty());
    EXPECT_FALSE(editor.PickMedia()->isEnabled());
    EXPECT_FALSE(editor.RunMode()->isEnabled());
    editor.WeekDays()->SetWeekDay(3, true);
    editor.chbxLineLocked()->setChecked(true);
    TVorlaneScriptLine other;
    other.SetSubScript(QStringLiteral("keep.vls"));
    // The editor was filled from a page line but stores into a sub-script line. The target keeps
    // "S" followed by "keep.vls" as its action and takes over the day and the lock.
    editor.Store(other);
    EXPECT_EQ(other.Action, "Skeep.vls");
    EXPECT_TRUE(other.DaysOfWeek[3]);
    EXPECT_TRUE(other.Locked);
}

TEST_F(LineEditTest, LineIdentities)
{
    // An empty identity is given one at once, kept through Cancel.
    TVorlaneScriptLine line;
    line.SetPageID(QStringLiteral("P1"));
    {
        TScrLineEdit editor;
        Fill(editor, line);
        // The identity is written into the caller's line by Fill itself, not by Store, which is
        // why Cancel cannot take it back.
        EXPECT_FALSE(line.LineID.isEmpty());
        editor.btnCancel()->click();
    }
    const QString first = line.LineID;
    EXPECT_FALSE(first.isEmpty());
    // "Reset" asks; Cancel there, or Cancel of the editor afterwards, keeps the identity.
    {
        TScrLineEdit editor;
        Fill(editor, line);
        // The answerer must exist before the click, since the question is asked and answered
        // within the click. Its list gives the replies to the boxes.
        testsupport::MessageBoxAnswerer no({platform::IDCANCEL});
        EXPECT_FALSE(editor.btnReset()->isEnabled()) << "only with a display limit";
        // Index 1 switches the display limit on, which is what enables the reset button. A click
        // on a disabled button would do nothing and no box would be asked.
        editor.TimeLimitMode()->setCurrentIndex(1);
        editor.btnReset()->click();
        ASSERT_EQ(no.Asked().size(), 1);
        EXPECT_EQ(no.Asked()[0].text, "Reset display counters on remote players? Are you sure?");
        EXPECT_EQ(editor.WorkingLineID(), first);
    }
    {
        TScrLineEdit editor;
        Fill(editor, line);
        testsupport::MessageBoxAnswerer yes({platform::IDOK});
        editor.TimeLimitMode()->setCurrentIndex(1);
        editor.btnReset()->click();
        // Confirming the reset changes only the editor's working identity. The line keeps its old
        // one until Store copies the new one over.
        EXPECT_NE(editor.WorkingLineID(), first);
        editor.btnCancel()->click();
        EXPECT_EQ(line.LineID, first);
        // Stored after OK the new identity goes into the line.
        editor.Store(line);
        EXPECT_NE(line.LineID, first);
    }
}

// Both warnings only inform: every row must end with the dialog accepted. The caption of the first
// box tells which warning was given, and an empty caption means that no box appeared.
TEST_F(LineEditTest, OkWarnsAboutEndDatesAndStillCloses)
{
    const QDate today = QDate::currentDate();
    const struct {
        const char* what;
        bool startOn;
        QDate start;
        bool endOn;
        QDate end;
        QString caption;  // empty: no warning
    } cases[] = {
        {"end today, no start", false, today, true, today, ""},
        {"end yesterday", false, today, true, today.addDays(-1), "OUT OF DATE WARNING"},
        {"one day", true, today.addDays(3), true, today.addDays(3), "WARNING"},
        {"end not enabled", false, today, false, today.addDays(-9), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVorlaneScriptLine line;
        line.SetPageID(QStringLiteral("P1"));
        line.Start = {c.start, QTime(0, 0), c.startOn};
        // The end time is midnight in every row. In the first row that moment of today has already
        // passed and still no warning is expected, so the check goes by the date and not by the
        // time. The last row shows that an end date nine days back is ignored while its box is
        // off.
        line.End = {c.end, QTime(0, 0), c.endOn};
        TScrLineEdit editor;
        Fill(editor, line);
        testsupport::MessageBoxAnswerer boxes;
        editor.OkClick();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        EXPECT_EQ(boxes.Asked().isEmpty() ? QString() : boxes.Asked()[0].caption, c.caption);
    }
}

TEST_F(LineEditTest, SubScriptsThatWouldLoopAreRefused)
{
    // With outer.vls open above, a line running inner.vls would give outer, inner, outer and so on
    // without end. The file outer.vls is never written, so the refusals have to come from the list
    // of open scripts and from what inner.vls contains.
    WriteScript(QStringLiteral("inner.vls"), QStringLiteral("Inner"), {"outer.vls"});
    WriteScript(QStringLiteral("fine.vls"), QStringLiteral("Fine"));
    QStringList editing{"outer.vls"};
    const struct {
        QString script;
        QString caption;  // empty: accepted
    } cases[] = {
        {"outer.vls", "Error"},
        {"inner.vls", "Infinite Script Error"},
        {"fine.vls", ""},
        {"missing.vls", ""},  // a script that cannot be loaded is accepted
        // Blanks at the ends and another case name the same file: the same checks, and the name
        // is stored without the blanks.
        {" outer.vls", "Error"},
        {"OUTER.vls\t", "Error"},
        {" inner.vls ", "Infinite Script Error"},
        {"  fine.vls ", ""},
        // The script's file is found as the player finds it, in any letter case: the player
        // would refuse the line as a recursion.
        {"INNER.vls", "Infinite Script Error"},
        {"Inner.VLS", "Infinite Script Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        TVorlaneScriptLine line;
        // The line starts as an accepted sub-script only to put the editor into script mode. The
        // name under test replaces it in the box, and OK checks the text that is there at that
        // moment.
        line.SetSubScript(QStringLiteral("fine.vls"));
        TScrLineEdit editor;
        Fill(editor, line, &editing);
        // Typed into the box, as a person types it.
        editor.Display()->setText(c.script);
        testsupport::MessageBoxAnswerer boxes;
        editor.OkClick();
        EXPECT_EQ(boxes.Asked().isEmpty() ? QString() : boxes.Asked()[0].caption, c.caption);
        // A refusal leaves the dialog open with its initial result, so accepted must coincide
        // exactly with no box having been shown.
        EXPECT_EQ(editor.result() == QDialog::Accepted, c.caption.isEmpty());
        if (c.caption.isEmpty()) {
            TVorlaneScriptLine stored;
            editor.Store(stored);
            // Only the blanks at the ends are dropped: "  fine.vls " is stored as "Sfine.vls". The
            // expected text keeps the letter case as typed.
            EXPECT_EQ(stored.Action, "S" + c.script.trimmed());
        }
    }
    // "Edit..." refuses a script that is open above.
    TVorlaneScriptLine line;
    line.SetSubScript(QStringLiteral("outer.vls"));
    TScrLineEdit editor;
    int opened = 0;
    QString openedFile;
    // Stands in for the script edit form: it notes the path it was given, counts the call and
    // reports success, since the count is above zero after the increment.
    editor.EditSubScript = [&](const QString& file, QStringList*) {
        openedFile = file;
        return ++opened > 0;
    };
    Fill(editor, line, &editing);
    // One answerer serves all the clicks below, so its list grows: the first refusal is entry 0
    // and the second, for the name in another letter case, is entry 1.
    testsupport::MessageBoxAnswerer boxes;
    editor.EdScr()->click();
    EXPECT_EQ(boxes.Asked()[0].text, "You are already editing this script.");
    editor.Display()->setText(QStringLiteral("Outer.VLS"));
    editor.EdScr()->click();
    // value(1) yields an empty entry if the second box never came, so the test fails on the text
    // instead of reading past the end of the list.
    EXPECT_EQ(boxes.Asked().value(1).text, "You are already editing this script.");
    EXPECT_EQ(opened, 0);
    // The script's own file, not a new one of the name as typed.
    editor.Display()->setText(QStringLiteral("FINE.vls"));
    editor.EdScr()->click();
    EXPECT_EQ(opened, 1);
    // The callback receives a full path, with the name as it is on disk and not "FINE.vls" as
    // typed.
    EXPECT_EQ(openedFile, folder + "fine.vls");
}

// Each row sets a mode and the line's enabled box and lists which action controls must then be
// usable. The rest of the test covers controls that depend on one particular choice or check box.
TEST_F(LineEditTest, EnablingRules)
{
    const struct {
        const char* what;
        int mode;
        bool enabled;
        bool display, pick, edit, runMode;
    } cases[] = {
        {"page", TScrLineEdit::mPage, true, true, true, false, true},
        {"script", TScrLineEdit::mScript, true, true, true, true, false},
        {"auto", TScrLineEdit::mAuto, true, false, true, false, false},
        {"page, line off", TScrLineEdit::mPage, false, false, false, false, false},
        // An automatic line keeps its "..." even with the line off.
        {"auto, line off", TScrLineEdit::mAuto, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVorlaneScriptLine line;
        // The project has no page of this name, so "Edit..." stays disabled in page mode. For a
        // page it becomes available only once the look-up has found it.
        line.SetPageID(QStringLiteral("NOPE"));
        TScrLineEdit editor;
        Fill(editor, line);
        // Changing the controls is enough: their signals reapply the enabling rules at once, so
        // the test need not call UpdateControls.
        editor.Mode()->setCurrentIndex(c.mode);
        editor.LineEnabled()->setChecked(c.enabled);
        EXPECT_EQ(editor.Display()->isEnabled(), c.display);
        EXPECT_EQ(editor.PickMedia()->isEnabled(), c.pick);
        EXPECT_EQ(editor.EdScr()->isEnabled(), c.edit);
        EXPECT_EQ(editor.RunMode()->isEnabled(), c.runMode);
        // The parent of the grid is its group box, so this checks the whole group, even in the
        // rows where the line is off.
        EXPECT_TRUE(editor.Weeks()->parentWidget()->isEnabled()) << "the weeks stay enabled";
    }
    // The count and time fields follow their choices; the date pickers their boxes.
    TVorlaneScriptLine line;
    line.SetPageID(QStringLiteral("P1"));
    TScrLineEdit editor;
    Fill(editor, line);
    EXPECT_FALSE(editor.TimeOverride()->isEnabled());
    editor.RunMode()->setCurrentIndex(1);
    EXPECT_TRUE(editor.TimeOverride()->isEnabled());
    EXPECT_FALSE(editor.btnReset()->isEnabled());
    editor.TimeLimitMode()->setCurrentIndex(1);
    EXPECT_TRUE(editor.btnReset()->isEnabled());
    EXPECT_FALSE(editor.StartDate()->isEnabled());
    editor.StartDateEn()->setChecked(true);
    EXPECT_TRUE(editor.StartDate()->isEnabled());
    // "None" and "All" act on their own grid.
    editor.SetAdvanced(true);
    // One day is switched off beforehand as a marker. If "All" on the quarter hours also reached
    // the week days, this day would be on again at the end.
    editor.WeekDays()->SetWeekDay(4, false);
    // The buttons are found by object name, starting from this grid's own group. A search from the
    // whole form could return the button of another grid.
    editor.Times()->parentWidget()->findChild<QPushButton*>("btnNone")->click();
    EXPECT_FALSE(editor.Times()->Quarter(12, 2));
    EXPECT_FALSE(editor.Times()->Quarter(0, 0));
    editor.Times()->parentWidget()->findChild<QPushButton*>("btnAll")->click();
    EXPECT_TRUE(editor.Times()->Quarter(12, 2));
    EXPECT_FALSE(editor.WeekDays()->WeekDay(4)) << "another grid is not touched";
}

TEST_F(LineEditTest, ThePageLookUpNamesThePageInTheCaption)
{
    WriteScript(QStringLiteral("named.vls"), QStringLiteral("Named script"));
    TVorlaneScriptLine line;
    line.SetPageID(QStringLiteral("P2"));
    TScrLineEdit editor;
    QList<int> edits;
    // Replaces the page editor and records what is asked for, so that "Edit..." opens no real
    // window.
    editor.EditPage = [&](int projectId, int pageNumber) {
        EXPECT_EQ(projectId, project->id);
        edits << pageNumber;
        return true;
    };
    Fill(editor, line);
    // Fill only starts the timer; the search itself happens when it fires. The test calls LookUp
    // directly, so it neither waits nor depends on the interval.
    EXPECT_TRUE(editor.LookUpTimer()->isActive());
    editor.LookUp();
    EXPECT_EQ(editor.windowTitle(), "Script Line Editor: Display Page \"Title P2\"");
    EXPECT_TRUE(editor.EdScr()->isEnabled());
    editor.EdScr()->click();
    ASSERT_EQ(edits.size(), 1);
    // The page editor is given the id of the page record, not the page ID "P2" and not the
    // position in the list.
    EXPECT_EQ(edits[0], pages->GetItem(pages->IndexOfPageId("P2"))->id);
    EXPECT_EQ(editor.Display()->text(), "P2");
    editor.Display()->setText(QStringLiteral("P9"));
    editor.LookUp();
    EXPECT_EQ(editor.windowTitle(), "Script Line Editor: Display Page \"unknown page\"");
    // A look-up that finds nothing must also withdraw "Edit...", or the button would open the page
    // found before.
    EXPECT_FALSE(editor.EdScr()->isEnabled());
    editor.Mode()->setCurrentIndex(TScrLineEdit::mScript);
    editor.Display()->setText(QStringLiteral("named.vls"));
    editor.LookUp();
    // The caption shows the description saved inside the script, not the name of its file.
    EXPECT_EQ(editor.windowTitle(), "Script Line Editor: Run Script \"Named script\"");
    editor.Mode()->setCurrentIndex(TScrLineEdit::mAuto);
    editor.LookUp();
    EXPECT_EQ(editor.windowTitle(), "Script Line Editor: Auto Line");
    // Switching to automatic mode without configuring anything gives this text. The kind chosen in
    // the dialog below replaces it.
    EXPECT_EQ(editor.Display()->text(), "Empty Auto Line");
    // "..." of an automatic line opens its dialog on the line's working values.
    editor.ConfigureAutoLine = [](tAutoLineVariables&, QStringList& list, tAutoLineSettings& s, int) {
        s.Kind = 3;
        list = {"v"};
        return true;
    };
    editor.PickMedia()->click();
    EXPECT_EQ(editor.Display()->text(), "Variable");
    TVorlaneScriptLine out;
    editor.Store(out);
    EXPECT_TRUE(IsAutoLine(out));
    EXPECT_EQ(out.VariableList, QStringList{"v"});
}

TEST_F(LineEditTest, MinimisingTheEditorMinimisesTheWholeProgramAndRestoringBringsItBack)
{
    QWidget main;
    main.setWindowTitle(QStringLiteral("the program's main window"));
    main.resize(600, 400);
    // Maximised on purpose: coming back as a normal window would otherwise look the same as coming
    // back as it was.
    main.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The main window is passed as owner, which ties the two together when the editor is
    // minimised.
    TScrLineEdit editor(&main);
    EXPECT_TRUE(editor.windowFlags() & Qt::WindowMinimizeButtonHint) << "the editor offers its minimise command";
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(main.isMinimized());
    // The program comes back once the window manager shows one of its windows again (a click on
    // its task bar button): here, with no manager, the editor is taken off the screen and shown.
    editor.hide();
    QApplication::processEvents();
    // Clears only the minimised bit and leaves any other window state as it is.
    editor.setWindowState(editor.windowState() & ~Qt::WindowMinimized);
    editor.show();
    // The main window may return some time after the editor is shown, so the test waits for it, up
    // to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isMinimized(); }, 5000)) << "the main window stayed minimised";
    EXPECT_TRUE(main.isMaximized()) << "the main window comes back as it was";
}

// Constructing an editor is enough to set the hint pause, without showing the form.
TEST_F(LineEditTest, TheEditorsHintsStayUpTenSeconds)
{
    TScrLineEdit editor;
    EXPECT_EQ(HintHidePause(), 10000);
    // The pause is the program's: a hint anywhere hides after it, however long its text (the
    // toolkit alone would keep a long hint up for far longer). A short pause shows it here.
    QWidget other;
    other.setToolTip(QString(600, u'x'));
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // Set after the editor was constructed, since its constructor sets ten seconds. The 400 ms lie
    // well below the three seconds waited for, so the hint hides in time only if this pause is
    // obeyed.
    SetHintHidePause(400);
    // The event is sent directly, so the hint appears at once without a pointer resting on the
    // widget.
    QHelpEvent hint(QEvent::ToolTip, QPoint(10, 10), other.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&other, &hint);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000)) << "the hint outstayed the pause";
    // The pause belongs to the whole process, so it is put back for the tests that run afterwards.
    SetHintHidePause(10000);
}

// "Advanced" opens and closes the schedule around the form's middle: the form grows and shrinks
// on all sides alike, where a person clicked it open, and stays on the screen.
TEST_F(LineEditTest, AdvancedKeepsTheFormWhereItWasCentred)
{
    TVorlaneScriptLine line;
    line.SetPageID(QStringLiteral("P1"));
    TScrLineEdit editor;
    Fill(editor, line);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    const QRect work = editor.screen()->availableGeometry();
    // Centring the form in the work area leaves room to grow on all sides, so staying inside the
    // screen does not push it off its middle during the loop.
    editor.move(work.center() - editor.rect().center());
    QApplication::processEvents();
    // The middle is taken once from the frame, title bar included, and every later step is
    // compared with it. Small shifts therefore cannot add up over repeated opening and closing.
    const QPoint middle = editor.frameGeometry().center();
    const int collapsed = editor.height();
    for (const bool open : {true, false, true}) {
        SCOPED_TRACE(open ? "opened" : "closed");
        QTest::mouseClick(editor.btnAdvanced(), Qt::LeftButton, {}, editor.btnAdvanced()->rect().center());
        QApplication::processEvents();
        ASSERT_EQ(editor.AdvancedOpen(), open);
        EXPECT_EQ(editor.height() > collapsed, open);
        const QRect frame = editor.frameGeometry();
        // Two pixels are allowed because half of an odd difference in size has to be rounded.
        EXPECT_NEAR(frame.center().x(), middle.x(), 2);
        EXPECT_NEAR(frame.center().y(), middle.y(), 2);
        EXPECT_TRUE(work.contains(frame)) << "left the screen";
    }
    // Near the top of the screen it grows downwards rather than above the screen.
    QTest::mouseClick(editor.btnAdvanced(), Qt::LeftButton, {}, editor.btnAdvanced()->rect().center());
    editor.move(editor.x(), work.top());
    QApplication::processEvents();
    QTest::mouseClick(editor.btnAdvanced(), Qt::LeftButton, {}, editor.btnAdvanced()->rect().center());
    QApplication::processEvents();
    EXPECT_EQ(editor.frameGeometry().top(), work.top());
    testsupport::SaveScreenshot(&editor, QStringLiteral("line_editor_advanced_centred"));
}

TEST_F(LineEditTest, LooksRight)
{
    TVorlaneScriptLine line;
    line.SetPageID(QStringLiteral("P1"));
    // The array has eight entries and the first is not a day. Sunday at 1 and Saturday at 7 are
    // off, Monday to Friday at 2 to 6 are on.
    line.DaysOfWeek = {false, false, true, true, true, true, true, false};
    TScrLineEdit editor;
    Fill(editor, line);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.LookUp();
    const int collapsed = editor.height();
    // Each of the two heights is fixed: the form can be made wider but not taller.
    EXPECT_EQ(editor.minimumHeight(), collapsed);
    EXPECT_EQ(editor.maximumHeight(), collapsed);
    EXPECT_FALSE(testsupport::SaveScreenshot(&editor, QStringLiteral("line_editor")).isEmpty());
    // Dark ink (text) inside a control of the form, in the picture of the form.
    auto inkIn = [&editor](const QImage& shot, QWidget* control) {
        // The control's area is translated into the form's coordinates, which are then used as
        // pixel positions in the picture. This fits as long as the picture has one pixel for each
        // unit of the form.
        const QRect area(control->mapTo(&editor, QPoint(0, 0)), control->size());
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(shot.pixel(x, y)) < 100;
        return dark;
    };
    QImage shot = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(editor.Display()->text(), "P1");
    // Asking for more than ten dark pixels proves that text was really drawn, which the text
    // property alone cannot show.
    EXPECT_GT(inkIn(shot, editor.Display()), 10) << "the page ID is written in its field";
    EXPECT_FALSE(editor.WeekDays()->isVisible()) << "the schedule waits behind Advanced";
    editor.btnAdvanced()->click();
    QApplication::processEvents();
    EXPECT_GT(editor.height(), collapsed);
    EXPECT_EQ(editor.minimumHeight(), editor.height());
    EXPECT_EQ(editor.maximumHeight(), editor.height());
    EXPECT_EQ(editor.btnAdvanced()->text(), "&Advanced <<");
    EXPECT_FALSE(testsupport::SaveScreenshot(&editor, QStringLiteral("line_editor_advanced")).isEmpty());
    // The days of the week, Sunday first: the line's days green, the others red.
    shot = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    TDateTimeToggle* days = editor.WeekDays();
    ASSERT_TRUE(days->isVisible());
    const QPoint at = days->mapTo(&editor, QPoint(0, 0));
    const int cell = days->CellWidth();
    for (int day = 0; day < 7; ++day) {
        int red = 0, green = 0;
        for (int y = at.y(); y < at.y() + days->height(); ++y)
            for (int x = at.x() + day * cell + 2; x < at.x() + (day + 1) * cell - 2; ++x) {
                const QColor c(shot.pixel(x, y));
                // Each comparison adds 0 or 1. A pixel counts only when one colour is strong and
                // the other two are weak, so grey, white and black count for neither.
                red += c.red() > 120 && c.green() < 60 && c.blue() < 60;
                green += c.green() > 90 && c.red() < 60 && c.blue() < 60;
            }
        // The drawn cells count from 0 and the line's days from 1: cell 0 is Sunday,
        // DaysOfWeek[1]. That day is off, so its cell must have more than 20 red pixels and no
        // more than 20 green ones.
        const bool on = line.DaysOfWeek[size_t(day + 1)];
        EXPECT_EQ(green > 20, on) << day;
        EXPECT_EQ(red > 20, !on) << day;
    }
    editor.btnAdvanced()->click();
    QApplication::processEvents();
    // Closing must restore exactly the first height, so the fixed height has to be released and
    // set again on each change.
    EXPECT_EQ(editor.height(), collapsed);
}

}  // namespace
