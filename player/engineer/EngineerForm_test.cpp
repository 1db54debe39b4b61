// The engineer settings form on a real database: settings copied in and out, the monitor list,
// the trigger controls, projects saved only when changed and only on OK, Cancel changing
// nothing, the clock's local-to-UTC rule, the start-up error, the recent log, and OK through the
// settings object writing the settings file. Every page is grabbed for a person to look at.
#include "player/engineer/EngineerForm.h"

#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/ModelDatabase.h"
#include "player/AppSettings.h"
#include "player/engineer/LocalVariablesEditingForm.h"
#include "player/engineer/PlayerChoosePageScript.h"
#include "platform/settings/IniFile.h"
#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "testsupport/env/ElsewhereFolder.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Shared ground for the form's tests: a settings object pointed at the local database server,
// helpers that write and re-read project rows through the base fixture's session, and RunForm,
// which shows the form the way the player does, through ShowEngineerScreen. Tests that look only
// at controls build a TfrmEngineer themselves and do not show it, so there they check isHidden
// rather than isVisible.
class EngineerFormTest : public ModelDatabaseTest {
protected:
    void SetUp() override
    {
        ModelDatabaseTest::SetUp();
        // The command line is static state, so it is set afresh for each test before the settings
        // object is built.
        tAppSettings::SetCommandLine({QStringLiteral("Playnor")});
        settings = std::make_unique<tAppSettings>(nullptr);
        settings->Create();
        settings->mysqlserver = QStringLiteral("127.0.0.1");
        settings->mysqluser = QStringLiteral("root");
        settings->mysqlpass.clear();
    }
    void TearDown() override
    {
        // The callback is static and outlives the test, while the one RunForm installs holds
        // references to the fixture and to the caller's action. It is emptied before the settings
        // go, so nothing can call into them afterwards.
        tAppSettings::SetEngineerForm({});
        settings.reset();
        ModelDatabaseTest::TearDown();
    }
    // Saves a project row and returns its id, which the tests put into settings->project to choose
    // what the form opens on. The times are fixed values a test can compare with later, such as
    // the 500 of transtime after Cancel. A failed save is recorded, but the test goes on.
    int AddEngineerProject(const QString& name, int startmode = 0)
    {
        auto project = session->TakeOver(new tVorlaneProject(session.get()));
        project->name = name;
        project->startmode = startmode;
        project->media = QStringLiteral("C:\\media\\");
        project->transtime = 500;
        project->pagenotfoundtime = 5;
        project->stilltheretime = 10;
        EXPECT_TRUE(project->Save());
        return project->id;
    }
    // Loads the row into a new object, so the checks see what the database holds and not what the
    // form has in memory.
    std::unique_ptr<tVorlaneProject> LoadEngineerProject(int id)
    {
        auto project = session->TakeOver(new tVorlaneProject(session.get()));
        EXPECT_TRUE(project->Load(id));
        return project;
    }
    // Runs the form modally on the settings; action drives it while it is up.
    bool RunForm(const std::function<void(TfrmEngineer&)>& action)
    {
        // Stands in for RunEngineerForm, with the same steps of copying in, showing modally and
        // copying back on OK, but keeps the form within reach of the action. The captures by
        // reference hold because the callback runs inside the ShowEngineerScreen call below.
        tAppSettings::SetEngineerForm([&](tAppSettings& s) {
            TfrmEngineer form;
            form.LoadFrom(s);
            // Has to be arranged before ShowModal, which does not return until the form is closed.
            testsupport::WhenModalOpens(
                [&](QWidget*) {
                    action(form);
                    // A failed ASSERT in the action returns from the action only, before it has
                    // clicked OK or Cancel. Closing the form here lets ShowModal return, so the
                    // test fails instead of hanging.
                    if (form.isVisible()) {
                        ADD_FAILURE() << "the engineer form is still open";
                        form.done(mrCancel);
                    }
                },
                15000, "TfrmEngineer");
            const bool ok = form.ShowModal() == mrOk;
            // On Cancel the settings are not touched, since the form works on its own controls
            // until SaveTo.
            if (ok)
                form.SaveTo(s);
            return ok;
        });
        // The result does not tell OK from Cancel: the Cancel test gets true here as well. It is
        // false in script preview mode, where the form is not shown.
        return settings->ShowEngineerScreen();
    }

    std::unique_ptr<tAppSettings> settings;
};

// Reads the whole settings file, or gives an empty string when it cannot be opened. A name that
// does not start with a slash is taken from the program folder.
QString SettingsFileText()
{
    QFile f(GetSettingsFileName().startsWith(u'/') ? GetSettingsFileName() : platform::ExeFolder() + GetSettingsFileName());
    // Opened without the text flag, so line ends stay as written and a test can look for "\r\n".
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST_F(EngineerFormTest, SettingsAreCopiedInAndBackOut)
{
    tAppSettings& s = *settings;
    s.screen = 3;
    s.VolumeLeft = 17;
    s.VolumeRight = 200;
    s.Location = QStringLiteral("Hall");
    s.TriggerMode = tTriggerMode::SerialPort;
    s.barcodeport = 4;
    s.barcodeporttcp = 2000;
    s.BarcodeBlock = 1500;
    s.mysqlpass = QStringLiteral("s3cret");
    s.dshowVMR = 2;
    s.fastresize = 2;
    s.FlashQuality = 3;
    s.MaxPageErrorsInARow = 7;
    s.logginglevel = 2;
    s.escpassprotect = true;
    s.escpass = QStringLiteral("open");
    s.MaxCacheMem = 64;
    s.qtactivex = false;
    s.UseVSYNC = true;
    s.LowQualityGifMode = false;

    TfrmEngineer form;
    // The list is built before LoadFrom, because the stored screen is folded into the number of
    // monitors present. With 2 monitors a stored 3 selects index 1, and SaveTo then writes 1, not
    // the 3 it came from.
    form.SetMonitorCount(2);
    form.LoadFrom(s);
    EXPECT_EQ(form.ScrOn->count(), 2);
    EXPECT_EQ(form.ScrOn->currentIndex(), 1);  // 3 modulo 2
    EXPECT_EQ(form.ScrOn->currentText(), QStringLiteral("Monitor 2"));
    EXPECT_EQ(form.MasterL->value(), 17);
    EXPECT_EQ(form.MasterR->value(), 200);
    EXPECT_EQ(form.LocationName->text(), QStringLiteral("Hall"));
    EXPECT_EQ(form.scanmode->currentIndex(), 2);
    EXPECT_EQ(form.password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.txtPass->echoMode(), QLineEdit::Password);
    // The database password's box is disabled here, yet its text must still come back unchanged
    // from SaveTo, as checked further down.
    EXPECT_FALSE(form.password->isEnabled());
    EXPECT_TRUE(form.txtPass->isEnabled());
    EXPECT_EQ(form.cboQuicktime->currentIndex(), 0);
    EXPECT_FALSE(form.chkLowQualityGif->isChecked());
    EXPECT_EQ(form.cboLogMode->currentIndex(), 2);
    EXPECT_EQ(form.TransQuality->currentIndex(), 1);

    form.LocationName->setText(QStringLiteral("Lobby"));
    form.MasterL->setValue(99);
    // Switching the trigger to TCP changes the mode and the TCP port only. The COM number 4 has to
    // survive, although its box is now hidden.
    form.scanmode->setCurrentIndex(3);
    form.SpnTCPPort->setValue(4321);
    form.cboQuicktime->setCurrentIndex(1);
    form.chkAllScreens->setChecked(true);
    form.chkPassProtect->setChecked(false);
    form.SpnMaxCacheMem->setValue(2000);  // beyond the field's range
    form.SaveTo(s);
    EXPECT_EQ(s.screen, 1);
    EXPECT_EQ(s.VolumeLeft, 99);
    EXPECT_EQ(s.Location, QStringLiteral("Lobby"));
    EXPECT_EQ(s.TriggerMode, tTriggerMode::TcpIpPort);
    EXPECT_EQ(s.barcodeporttcp, 4321);
    EXPECT_EQ(s.barcodeport, 4);
    EXPECT_EQ(s.BarcodeBlock, 1500);
    EXPECT_EQ(s.mysqlpass, QStringLiteral("s3cret"));
    EXPECT_TRUE(s.qtactivex);
    EXPECT_TRUE(s.allscreens);
    EXPECT_FALSE(s.escpassprotect);
    // QSpinBox limits setValue to its range, so 2000 became 1024. The box was changed, so its own
    // number is saved.
    EXPECT_EQ(s.MaxCacheMem, 1024);
    EXPECT_EQ(s.dshowVMR, 2);
    EXPECT_EQ(s.fastresize, 2);
    EXPECT_EQ(s.FlashQuality, 3);
    EXPECT_EQ(s.MaxPageErrorsInARow, 7);
    EXPECT_TRUE(s.UseVSYNC);
    // The dependent controls follow their check boxes at once: showing on all screens makes the
    // choice of one monitor pointless, and without protection there is no password to type.
    EXPECT_FALSE(form.ScrOn->isEnabled());
    EXPECT_FALSE(form.txtPass->isEnabled());

    // 50% transparency: one list for two settings.
    const struct {
        bool allowed, high;
        // The list has three entries for four combinations. Index 0 means not allowed, whatever
        // the quality flag says, while 1 and 2 are allowed with low and high quality.
        int index;
    } transparency[] = {{false, true, 0}, {false, false, 0}, {true, false, 1}, {true, true, 2}};
    for (const auto& t : transparency) {
        s.Percent50Allowed = t.allowed;
        s.TransQuality = t.high;
        form.LoadFrom(s);
        EXPECT_EQ(form.TransQuality->currentIndex(), t.index) << t.allowed << t.high;
        form.SaveTo(s);
        EXPECT_EQ(s.Percent50Allowed, t.index > 0);
        // The first case shows what the shared list costs: allowed=false with high=true loads as
        // index 0 and is saved with high=false, so the quality flag is not remembered while
        // transparency is off.
        EXPECT_EQ(s.TransQuality, t.index == 2);
    }
}

// A number the form cannot show (outside its box's range, as "BarcodeBlock=0" below the box's
// 500) is saved as the settings held it while the engineer leaves that box alone, and as the box
// shows it once he changes it; OK writes the number held into the file.
TEST_F(EngineerFormTest, ANumberTheFormCannotShowIsKeptUnlessItsBoxIsChanged)
{
    const struct {
        const char* box;
        // A pointer to member lets one loop read and write a different setting per case. It works
        // on tAppSettings because that class derives from tSettingsValues.
        int tSettingsValues::*field;
        int held;
        int typed;
    } cases[] = {
        {"Blocker", &tSettingsValues::BarcodeBlock, 0, 700},
        {"Blocker", &tSettingsValues::BarcodeBlock, -1, 700},
        {"SpnMaxCacheMem", &tSettingsValues::MaxCacheMem, 2048, 100},
        {"spnErrors", &tSettingsValues::MaxPageErrorsInARow, 0, 5},
        {"scanport", &tSettingsValues::barcodeport, 0, 3},
    };
    tAppSettings& s = *settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + std::to_string(c.held));
        // A new form for each case, so a number kept aside for one case cannot affect the next.
        TfrmEngineer form;
        // The boxes are found by object name, so renaming one in the form fails the ASSERT below.
        auto* box = form.findChild<QSpinBox*>(QString::fromLatin1(c.box));
        ASSERT_NE(box, nullptr);
        s.*c.field = c.held;
        form.LoadFrom(s);
        // Guards the table itself. If a box's range grew to include the held number, the case
        // would pass without testing anything.
        ASSERT_TRUE(c.held < box->minimum() || c.held > box->maximum()) << "the case must be one the box cannot show";
        form.SaveTo(s);
        EXPECT_EQ(s.*c.field, c.held) << "a box left alone keeps the number held";
        // The setting still holds the unshowable number, so this load sets it aside again. The
        // change that follows must make the form drop it: with 0 held and 700 typed, 700 is saved.
        form.LoadFrom(s);
        box->setValue(c.typed);
        form.SaveTo(s);
        EXPECT_EQ(s.*c.field, c.typed) << "a box the engineer changed gives its number";
    }

    settings->BarcodeBlock = 0;
    const bool result = RunForm([&](TfrmEngineer& form) {
        EXPECT_EQ(form.Blocker->value(), form.Blocker->minimum());
        // Another setting is edited, so OK has something to save while the Blocker box is left at
        // its minimum.
        form.LocationName->setText(QStringLiteral("Foyer"));
        form.btnOk->click();
    });
    EXPECT_TRUE(result);
    const QString text = SettingsFileText();
    // The line ends on both sides make this match the whole line, so a longer number starting with
    // 0 or a longer key ending in the same word would not pass.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nBarcodeBlock=0\r\n"))) << text.toStdString();
    EXPECT_EQ(settings->BarcodeBlock, 0);
}

TEST_F(EngineerFormTest, TriggerModeChoosesTheCOMNumberOrTheTCPPort)
{
    TfrmEngineer form;
    form.LoadFrom(*settings);
    const struct {
        // Modes 0 and 1 show the COM number greyed out, 2 enables it and 3 puts the TCP port in
        // its place. The table ends by going from 3 back to 2, because the COM box must also
        // reappear. In mode 3 comEnabled is true although the box is hidden; the shared caption
        // has to be enabled there too.
        int mode;
        bool comVisible, comEnabled, tcpVisible;
        const char* label;
    } cases[] = {
        {0, true, false, false, "on COM:"},
        {1, true, false, false, "on COM:"},
        {2, true, true, false, "on COM:"},
        {3, false, true, true, "TCP Port:"},
        {2, true, true, false, "on COM:"},
    };
    for (const auto& c : cases) {
        form.scanmode->setCurrentIndex(c.mode);
        // The form is not shown in this test, so isVisible would be false for every control.
        // isHidden reports only whether the control itself was hidden.
        EXPECT_EQ(!form.scanport->isHidden(), c.comVisible) << c.mode;
        EXPECT_EQ(form.scanport->isEnabled(), c.comEnabled) << c.mode;
        EXPECT_EQ(!form.SpnTCPPort->isHidden(), c.tcpVisible) << c.mode;
        EXPECT_EQ(form.SpnTCPPort->isEnabled(), c.tcpVisible) << c.mode;
        EXPECT_EQ(form.lblPort->text(), QString::fromLatin1(c.label)) << c.mode;
        EXPECT_EQ(form.lblPort->isEnabled(), c.comEnabled) << c.mode;
    }
}

TEST_F(EngineerFormTest, OkSavesOnlyTheChangedProjectAndWritesTheSettingsFile)
{
    const int first = AddEngineerProject(QStringLiteral("First"));
    const int second = AddEngineerProject(QStringLiteral("Second"));
    settings->project = first;
    std::set<int> saved;
    const bool result = RunForm([&](TfrmEngineer& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Vorlane Settings"));
        ASSERT_EQ(form.Project->count(), 2);
        EXPECT_EQ(form.Project->currentText(), QStringLiteral("First"));
        // The folder as the project stores it, as the editor's project form shows it too.
        EXPECT_EQ(form.MRoot->text(), QStringLiteral("C:\\media\\"));
        // Others change both rows meanwhile: a project saved by the form gets its own copy back.
        EXPECT_TRUE(Exec(QStringLiteral("update projects set name=\"Renamed\" where id>0")));
        form.Project->setCurrentIndex(1);  // looking at a project changes nothing
        EXPECT_EQ(form.ActiveProjectID, second);
        form.Project->setCurrentIndex(0);
        form.StartupShow->setCurrentIndex(2);
        EXPECT_TRUE(!form.btnRestartMaster->isHidden());
        form.NoPageMode->setCurrentIndex(2);
        // Mode 2 needs neither a value nor a time, so both are disabled. The still-there fields
        // have a mode of their own and must not follow.
        EXPECT_FALSE(form.PageNotFoundValue->isEnabled());
        EXPECT_FALSE(form.PageNotFoundTime->isEnabled());
        EXPECT_TRUE(form.StillThereValue->isEnabled());
        form.LocationName->setText(QStringLiteral("Foyer"));
        form.btnOk->click();
        // Read here because the form lives only inside RunForm's callback and is gone once RunForm
        // returns.
        saved = form.SavedProjects();
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(saved, std::set<int>({first}));
    auto one = LoadEngineerProject(first);
    EXPECT_EQ(one->startmode, 2);
    EXPECT_EQ(one->nopagemode, 2);
    EXPECT_EQ(one->name, QStringLiteral("First"));
    EXPECT_EQ(one->media, QStringLiteral("C:\\media\\"));
    auto two = LoadEngineerProject(second);
    EXPECT_EQ(two->startmode, 0);
    EXPECT_EQ(two->name, QStringLiteral("Renamed"));

    // OK copied the settings back, saved them and the next load reads them.
    EXPECT_EQ(settings->project, first);
    const QString text = SettingsFileText();
    EXPECT_TRUE(text.contains(QStringLiteral("Location=Foyer"))) << text.toStdString();
    // A second settings object starts from the file alone, so this shows that the value was stored
    // and not merely kept in memory.
    tAppSettings next(nullptr);
    next.Create();
    EXPECT_EQ(next.Location, QStringLiteral("Foyer"));
}

TEST_F(EngineerFormTest, CancelLeavesSettingsProjectsAndTheFileUnchanged)
{
    const int only = AddEngineerProject(QStringLiteral("Only"));
    settings->project = only;
    settings->Location = QStringLiteral("Before");
    // Writes the file first, so that there is a known text to compare with after Cancel.
    settings->SaveSettings();
    const QString fileBefore = SettingsFileText();
    const int scanBefore = int(settings->TriggerMode);
    const bool result = RunForm([&](TfrmEngineer& form) {
        // The edits cover both places that OK would write to: the first two belong to the project
        // row, the other two to the settings.
        form.StartupShow->setCurrentIndex(1);
        form.TranTime->setValue(900);
        form.LocationName->setText(QStringLiteral("After"));
        form.scanmode->setCurrentIndex(3);
        form.btnCancel->click();
    });
    // True although Cancel was chosen, because the form was shown.
    EXPECT_TRUE(result);
    EXPECT_EQ(settings->Location, QStringLiteral("Before"));
    EXPECT_EQ(int(settings->TriggerMode), scanBefore);
    EXPECT_EQ(SettingsFileText(), fileBefore);
    auto project = LoadEngineerProject(only);
    EXPECT_EQ(project->startmode, 0);
    EXPECT_EQ(project->transtime, 500);

    // Script previews never show the form.
    settings->ScriptPreviewMode = true;
    bool shown = false;
    // The assignment is intended: if the callback ran, it would set shown and return true, and
    // both checks below would fail.
    tAppSettings::SetEngineerForm([&](tAppSettings&) { return shown = true; });
    EXPECT_FALSE(settings->ShowEngineerScreen());
    EXPECT_FALSE(shown);
}

TEST_F(EngineerFormTest, ClockIsSetToTheChosenLocalTimeInUtcAndFailureIsReported)
{
    const QTimeZone plusTwo(2 * 3600);
    // The seconds are dropped: 10:30:45.500 at two hours ahead of UTC becomes 08:30:00.
    const QDateTime utc = TfrmEngineer::LocalPickToUtc(QDate(2026, 6, 1), QTime(10, 30, 45, 500), plusTwo);
    EXPECT_EQ(utc, QDateTime(QDate(2026, 6, 1), QTime(8, 30), QTimeZone::utc()));
    // Comparing two QDateTime values compares the moments, whatever zone each is in, so the UTC
    // form needs its own check.
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    // Across midnight, and by a named zone's summer rule.
    EXPECT_EQ(TfrmEngineer::LocalPickToUtc(QDate(2026, 1, 1), QTime(1, 0), plusTwo),
              QDateTime(QDate(2025, 12, 31), QTime(23, 0), QTimeZone::utc()));
    const QTimeZone berlin("Europe/Berlin");
    // Named zones come from the system's zone data, so this part is skipped where Berlin is not
    // known. In July it is two hours ahead, which makes 12:00 local 10:00 UTC.
    if (berlin.isValid()) {
        EXPECT_EQ(TfrmEngineer::LocalPickToUtc(QDate(2026, 7, 1), QTime(12, 0), berlin),
                  QDateTime(QDate(2026, 7, 1), QTime(10, 0), QTimeZone::utc()));
    }

    TfrmEngineer form;
    // A fixed offset gives the same expected UTC time on every machine. As the form has not been
    // shown, ClockPickChanged is true and the first press sets the clock.
    form.TimeZone = plusTwo;
    form.DatePick->setDate(QDate(2026, 6, 1));
    form.TimePick->setTime(QTime(10, 30));
    QList<QDateTime> set;
    bool allow = true;
    // Replaces the system clock call. The time is noted even when the call is refused, so two
    // presses give two entries.
    form.SetClock = [&](const QDateTime& when, QString& error) {
        set << when;
        if (!allow)
            error = QStringLiteral("not permitted");
        return allow;
    };
    testsupport::MessageBoxAnswerer answers;
    form.SpeedButton1Click();
    allow = false;
    // One minute on from the time just set, so that the second press counts as a change and
    // reaches the refusing clock.
    form.TimePick->setTime(QTime(10, 31));
    form.SpeedButton1Click();
    ASSERT_EQ(set.size(), 2);
    EXPECT_EQ(set[0], QDateTime(QDate(2026, 6, 1), QTime(8, 30), QTimeZone::utc()));
    ASSERT_EQ(answers.Asked().size(), 2);
    EXPECT_EQ(answers.Asked()[0].text, QStringLiteral("Date and Time have been set"));
    EXPECT_EQ(answers.Asked()[0].caption, QStringLiteral("Date and Time"));
    EXPECT_EQ(answers.Asked()[1].text, QStringLiteral("Error setting date and time, you do not have sufficiant privileges..."));
    EXPECT_EQ(answers.Asked()[1].flags & platform::MB_ICONMASK, platform::MB_ICONWARNING);
}

// "Set Date and Time" pressed on the form as it came up leaves the clock alone: the pickers hold
// whole minutes of that moment, and setting them would put the clock back. A changed date or time
// is set, once.
TEST_F(EngineerFormTest, TheClockIsSetOnlyWhenTheDateOrTimeShownWasChanged)
{
    QList<QDateTime> set;
    testsupport::MessageBoxAnswerer answers;
    RunForm([&](TfrmEngineer& form) {
        // Set inside the action because RunForm creates the form; it must be in place before the
        // first press.
        form.SetClock = [&](const QDateTime& when, QString&) {
            set << when;
            return true;
        };
        form.Pages->setCurrentIndex(0);
        // A real mouse click needs the button on screen, hence page 0 above, and it also tests
        // that the button is connected to its handler.
        const auto press = [&] {
            QTest::mouseClick(form.SpeedButton1, Qt::LeftButton, {}, form.SpeedButton1->rect().center());
        };
        press();
        EXPECT_TRUE(set.isEmpty()) << "the unchanged time was set";
        const QDate shownDate = form.DatePick->date();
        const QTime shownTime = form.TimePick->time();
        const struct {
            QDate date;
            QTime time;
        } changes[] = {
            {shownDate, shownTime.addSecs(2 * 3600)},
            {shownDate.addDays(-1), shownTime},
        };
        for (const auto& c : changes) {
            set.clear();
            form.DatePick->setDate(c.date);
            form.TimePick->setTime(c.time);
            press();
            ASSERT_EQ(set.size(), 1);
            EXPECT_EQ(set[0], TfrmEngineer::LocalPickToUtc(c.date, c.time, form.TimeZone));
            press();
            EXPECT_EQ(set.size(), 1) << "pressed again unchanged, the clock was set again";
        }
        form.done(mrCancel);
    });
    QStringList texts;
    for (const auto& q : answers.Asked())
        texts << q.text;
    EXPECT_EQ(texts.count(QStringLiteral("Date and Time have been set")), 2);
    // One press before any change, and one repeated press after each of the two changes.
    EXPECT_EQ(texts.count(QStringLiteral("The date and time shown were not changed: the clock is left as it is.")), 3);
}

TEST_F(EngineerFormTest, StartupErrorRecentLogAndEveryPageLookedAt)
{
    AddEngineerProject(QStringLiteral("Shown"));
    settings->StartupError = true;
    settings->StartupErrorText = QStringLiteral("Error connecting to database");
    settings->Log(902, QStringLiteral("A line with | a bar"));
    RunForm([&](TfrmEngineer& form) {
        // A start-up error keeps the player page in front with the error on it.
        EXPECT_EQ(form.Pages->currentIndex(), 1);
        EXPECT_EQ(form.ErrorMsg->text(), QStringLiteral("Error connecting to database"));
        // Leaving the player page is refused while the error stands: the form goes straight back
        // to page 1.
        form.Pages->setCurrentIndex(0);
        EXPECT_EQ(form.Pages->currentIndex(), 1);
        EXPECT_FALSE(form.Pages->isTabVisible(3));
        EXPECT_FALSE(form.Pages->isTabVisible(4));
        testsupport::SaveScreenshot(&form, QStringLiteral("engineer-2-player"));
        // QRect's right() is the last pixel inside the rectangle, so a difference of 12 means 11
        // free pixels between the two.
        EXPECT_GE(form.lblPort->geometry().left() - form.scanmode->geometry().right(), 12)
            << "the port's caption keeps clear of the trigger list";
        EXPECT_GE(form.scanport->geometry().left() - form.lblPort->geometry().right(), 4)
            << "and of the port number";
        form.ErrorMsg->clear();

        // Without the error every page can be looked at.
        form.Pages->blockSignals(true);
        // With the tab widget's signals blocked, the form's page handler does not run and cannot
        // return to the player page. The page itself still changes, as the inner tab bar and stack
        // are separate objects.
        form.Pages->setCurrentIndex(0);
        form.Pages->blockSignals(false);
        testsupport::SaveScreenshot(&form, QStringLiteral("engineer-1-system"));
        form.Pages->blockSignals(true);
        form.Pages->setCurrentIndex(2);
        form.Pages->blockSignals(false);
        form.ProjectPages->setCurrentIndex(0);
        testsupport::SaveScreenshot(&form, QStringLiteral("engineer-3-project-folders"));
        form.ProjectPages->setCurrentIndex(1);
        form.StartupShow->setCurrentIndex(2);
        testsupport::SaveScreenshot(&form, QStringLiteral("engineer-4-screens-and-pages"));
        // Each time's unit stands apart from its number.
        for (QSpinBox* spin : {form.PageNotFoundTime, form.AreyouStillThereTime, form.TranTime}) {
            // The boxes and labels may have different parents, so all positions are taken in the
            // form's coordinates before they are compared.
            const QRect box(spin->mapTo(&form, QPoint()), spin->size());
            const QLabel* unit = nullptr;
            for (const QLabel* label : form.findChildren<QLabel*>()) {
                const QRect at(label->mapTo(&form, QPoint()), label->size());
                if ((label->text() == "secs" || label->text() == "milliseconds") && label->isVisible() &&
                    std::abs(at.center().y() - box.center().y()) < box.height() / 2 && at.left() > box.left())
                    unit = label;
            }
            ASSERT_NE(unit, nullptr) << spin->objectName().toStdString();
            EXPECT_GE(unit->mapTo(&form, QPoint()).x() - (box.right() + 1), 4)
                << spin->objectName().toStdString() << ": the unit touches its number";
        }
        form.Pages->blockSignals(true);
        form.Pages->setCurrentIndex(5);
        form.Pages->blockSignals(false);
        // Called directly, because the blocked signal told the form nothing of the page change.
        form.LoadRecentLog();
        const QStringList lines = form.RecentLog->toPlainText().split(u'\n');
        EXPECT_FALSE(lines.isEmpty());
        for (const QString& line : lines) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("20"))) << line.toStdString();
            EXPECT_FALSE(line.contains(u'|')) << line.toStdString();
        }
        // The log's own separators become spaces; a text's bar is written escaped and shows so.
        EXPECT_TRUE(form.RecentLog->toPlainText().contains(QStringLiteral(" 902 A line with %7C a bar ")))
            << form.RecentLog->toPlainText().toStdString();
        // The debug panel is brought up by a double click on the bottom left panel.
        QTest::mouseDClick(form.pnlBottomLeft, Qt::LeftButton);
        EXPECT_TRUE(form.pnlDebug->isVisible());
        testsupport::SaveScreenshot(&form, QStringLiteral("engineer-5-recent-log"));
        form.btnCancel->click();
    });
    TfrmLocalVariablesEditor editor(nullptr, platform::ExeFolder());
    editor.show();
    testsupport::SaveScreenshot(&editor, QStringLiteral("engineer-6-local-variables"));
}

TEST_F(EngineerFormTest, BrowsingPicksAPageIntoTheFieldWhileTheFormStaysOpen)
{
    const int project = AddEngineerProject(QStringLiteral("Pages"));
    auto page = session->TakeOver(new tVorlaneProduct(session.get()));
    page->project = project;
    page->pageId = QStringLiteral("SORRY");
    page->title = QStringLiteral("Sorry page");
    ASSERT_TRUE(page->Save());
    settings->project = project;
    bool stayedOpen = false;
    RunForm([&](TfrmEngineer& form) {
        form.NoPageMode->setCurrentIndex(1);
        // Arranged from within the form's own modal run and before the click, since the click does
        // not return until the picker is closed.
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* pick = qobject_cast<TPageScriptPick*>(modal);
                ASSERT_NE(pick, nullptr);
                ASSERT_EQ(pick->Lines->topLevelItemCount(), 1);
                pick->Lines->setCurrentItem(pick->Lines->topLevelItem(0));
                pick->Button1->click();
            },
            10000, "TPageScriptPick");
        form.btnPageNotFound->click();
        // The field receives the page's id, not its title.
        EXPECT_EQ(form.PageNotFoundValue->text(), QStringLiteral("SORRY"));
        stayedOpen = form.isVisible();
        form.btnOk->click();
    });
    EXPECT_TRUE(stayedOpen);
    auto saved = LoadEngineerProject(project);
    EXPECT_EQ(saved->nopagemode, 1);
    EXPECT_EQ(saved->nopagestr, QStringLiteral("SORRY"));
}

// The script picker of "On Startup:" lists the scripts folder as the project stores it, relative
// to the program folder, wherever the player was started.
TEST_F(EngineerFormTest, TheStartupScriptPickerListsTheStoredFolderFromTheProgramFolder)
{
    testsupport::tElsewhereFolder elsewhere;
    // Start mode 2 makes the startup button offer scripts.
    const int project = AddEngineerProject(QStringLiteral("Scripts"), 2);
    {
        auto stored = LoadEngineerProject(project);
        stored->scripts = QStringLiteral("demo\\scripts\\");
        ASSERT_TRUE(stored->Save());
    }
    const QString scripts = platform::ExeFolder() + QStringLiteral("demo/scripts/");
    // The same folder as stored above, but with forward slashes and the program folder in front.
    // The form has to make that conversion before it can list anything.
    ASSERT_TRUE(QDir().mkpath(scripts));
    QFile script(scripts + QStringLiteral("morning.vls"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    settings->project = project;
    // Tells a picker that did not open (-1) from one that opened with an empty list (0).
    int listed = -1;
    RunForm([&](TfrmEngineer& form) {
        // As stored, as the editor's project form shows it.
        EXPECT_EQ(form.ScriptsEdit->text(), QStringLiteral("demo\\scripts\\"));
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* pick = qobject_cast<TPageScriptPick*>(modal);
                ASSERT_NE(pick, nullptr);
                listed = pick->Lines->topLevelItemCount();
                if (listed > 0)
                    pick->Lines->setCurrentItem(pick->Lines->topLevelItem(0));
                pick->Button1->click();
                // With nothing listed, the button may leave the picker open. Closing it here keeps
                // the click on btnStartup from waiting for ever.
                if (pick->isVisible())
                    pick->done(mrCancel);
            },
            10000, "TPageScriptPick");
        form.btnStartup->click();
        form.btnOk->click();
    });
    EXPECT_EQ(listed, 1);
    // Only the file name is stored; the folder stays in the project's scripts field.
    EXPECT_EQ(LoadEngineerProject(project)->startstr, QStringLiteral("morning.vls"));
    EXPECT_TRUE(elsewhere.Entries().isEmpty());
}

// The graphic file dialogs open where the player finds the file: with the field empty, in the
// project's media folder (stored relative, from the program folder), never in the working folder.
TEST_F(EngineerFormTest, TheGraphicFileDialogOpensInTheMediaFolderWhenItsFieldIsEmpty)
{
    testsupport::tElsewhereFolder elsewhere;
    const int project = AddEngineerProject(QStringLiteral("Graphics"));
    {
        auto stored = LoadEngineerProject(project);
        stored->media = QStringLiteral("demo\\media\\");
        ASSERT_TRUE(stored->Save());
    }
    const QString media = platform::ExeFolder() + QStringLiteral("demo/media");
    ASSERT_TRUE(QDir().mkpath(media));
    settings->project = project;
    QStringList opened;
    RunForm([&](TfrmEngineer& form) {
        form.NoPageMode->setCurrentIndex(0);  // a graphic, not a page
        form.PageNotFoundValue->clear();
        testsupport::WhenModalOpens(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                // cleanPath removes trailing and doubled slashes, so two spellings of the same
                // folder compare equal.
                opened << QDir::cleanPath(dialog->directory().absolutePath());
                dialog->reject();
            },
            10000, "QFileDialog");
        form.btnPageNotFound->click();
        form.btnCancel->click();
    });
    // The list must hold exactly one folder, so the check also fails if no dialog opened.
    EXPECT_EQ(opened, QStringList{QDir::cleanPath(media)});
    EXPECT_TRUE(elsewhere.Entries().isEmpty());
}
