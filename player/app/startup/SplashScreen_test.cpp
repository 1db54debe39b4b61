/*
 * These tests run TfrmSplash through whole start-ups against a fake set of start-up steps and
 * check its answer, its window and the steps it asked for. The fake writes the step calls it cares
 * about into one list, so a test can tell which steps ran, in which order, and where the sequence
 * stopped. A clock that jumps ahead on each read shortens the fades, and replacing PlaySound keeps
 * the visible starts quiet. RunModal spins its own event loop, so timers and hooks set up before
 * the call are what act on the splash while it runs. The tests share process-wide state (the
 * command line, the silent-start flag, the settings file and player.mp3 in the program's folder),
 * so a test that depends on such state sets it first.
 */
#include "player/app/startup/SplashScreen.h"

#include "core/controls/items/TransparentImagePanel.h"
#include "core/controls/forms/WindowsWaitingGradient.h"
#include "player/AppSettings.h"
#include "player/app/startup/SplashPlacement.h"
#include "text/CopyDataReceivingWindow.h"

#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"
#include "testsupport/env/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QtEndian>

namespace {

// A start-up world where every step succeeds unless told otherwise.
struct SplashFakeSteps : tSplashSteps {
    // Step names in the order they were asked for. LocalSyncEnabled, LocalSyncMaster,
    // ClaimInstance, DatabaseServer and the two log calls leave no entry, so an expected list does
    // not name them even though the sequence may call them.
    QStringList calls;
    bool triggerOk = true;
    bool database = true;
    int helpers = 0;
    // Runs inside the database step, after the call is noted and before the answer is given. This
    // lets a test look at the splash, or close it, at a known point in the middle of the sequence.
    std::function<void()> onDatabase;

    // The "outer" entries here, in SetAlpha and in StopBusy mark the three steps the splash is to
    // do itself. Finding one of them in the list means the splash passed the work on to its
    // caller.
    void StartSoundAndBusy() override { calls << "outer sound"; }
    void SetAlpha(int) override { calls << "outer alpha"; }
    void CreateSettingsAndLog() override { calls << "settings"; }
    bool ApplyTriggerMode() override { calls << "trigger"; return triggerOk; }
    bool HasDatabaseSession() override
    {
        calls << "database";
        if (onDatabase)
            onDatabase();
        return database;
    }
    QString DatabaseServer() override { return QStringLiteral("localhost:3307"); }
    void RestartDatabaseService() override { calls << "restart db"; }
    bool ShowEngineerScreen() override { calls << "engineer"; return false; }
    void SaveSettings() override { calls << "save"; }
    void SetStartupError(const QString& text) override { calls << "error " + text; }
    void Sleep(int ms) override { calls << "sleep " + QString::number(ms); }
    void Log(int, const QString&) override {}
    void LogInfo(int, const QString&) override {}
    bool LocalSyncEnabled() override { return false; }
    bool LocalSyncMaster() override { return false; }
    int StartHelpers() override { calls << "helpers"; return helpers; }
    void StartRssCache() override { calls << "rss"; }
    bool ClaimInstance() override { return true; }
    void SetPreviewMode() override { calls << "preview"; }
    void StopBusy() override { calls << "outer stop busy"; }
};

// A clock that moves on 100 ms each time it is read, so the fades pass in a few ticks.
TfrmSplash::TickSource FastClock()
{
    // The counter is shared, so a copy of the returned function goes on from the same time instead
    // of starting again. The first read answers 100, the second 200, and so on, however little
    // real time has passed.
    auto now = std::make_shared<qint64>(0);
    return [now] { return *now += 100; };
}

TEST(SplashScreen, SilentStartRunsTheWholeSequenceUnseenAndAnswersOk)
{
    // The two ways to ask for silence: the constructor's argument, or the settings file with the
    // argument left false. A null ini means no settings file is written.
    struct Case { const char* name; bool silentArgument; const char* ini; };
    const Case cases[] = {
        {"asked by the caller", true, nullptr},
        {"asked by the settings file", false, "[Settings]\nSilentStart=1\n"},
    };
    // No monitor switch left by an earlier test may keep the settings file unread; and what this
    // test asks for silence must not silence the tests after it in this process.
    const QStringList commandLine = tAppSettings::CommandLine();
    tAppSettings::SetCommandLine({QStringLiteral("Playnor")});
    // A guard rather than code at the end, because a failing ASSERT returns from the test at once
    // and would leave the silent flag and the settings file behind for later tests.
    const auto cleanUp = qScopeGuard([&] {
        SetSilentStart(false);
        QFile::remove(GetSettingsFileName());
        tAppSettings::SetCommandLine(commandLine);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases start with the flag off and no settings file. Otherwise silence left over
        // from the first case could make the second pass without its file ever being read.
        SetSilentStart(false);
        QFile::remove(GetSettingsFileName());
        QFile::remove(platform::ExeFolder() + "player.mp3");  // left by a visible start before
        if (c.ini) {
            QFile ini(GetSettingsFileName());
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(c.ini);
        }
        SplashFakeSteps steps;
        TfrmSplash splash(steps, c.silentArgument, /*safeMode*/ false);
        QStringList played;
        splash.PlaySound = [&](const QString& path) { played << path; };
        bool everShown = false;
        QTimer watcher;
        // Polls from within RunModal's event loop, every 5 ms. Checking isVisible after the run
        // would not do, as a visible start also ends with the window hidden.
        QObject::connect(&watcher, &QTimer::timeout, [&] { everShown |= splash.isVisible(); });
        watcher.start(5);

        EXPECT_EQ(splash.RunModal(), tSplashMachine::Result::Ok);
        EXPECT_EQ(splash.State(), 10);
        EXPECT_FALSE(everShown);
        EXPECT_EQ(splash.size(), QSize(0, 0));
        EXPECT_TRUE(played.isEmpty()) << "no sound in silent start";
        EXPECT_FALSE(QFileInfo::exists(platform::ExeFolder() + "player.mp3"));
        // The whole list is compared, so an extra step fails the test as well as a missing or
        // misplaced one: no "outer" entry, no sleep and no database restart may appear.
        EXPECT_EQ(steps.calls, QStringList({"settings", "trigger", "database", "helpers", "rss"}));
    }
}

TEST(SplashScreen, VisibleStartPlaysTheSoundFadesInAndOutAndAnswersOk)
{
    SplashFakeSteps steps;
    // The steps are declared before the splash so that they outlive it; the splash takes them by
    // reference.
    TfrmSplash splash(steps, false, false, nullptr, FastClock());
    QStringList played;
    bool busyWhileShown = false;
    splash.PlaySound = [&](const QString& path) { played << path; };
    // Visibility and the busy bar can only be judged while the sequence runs, since both are off
    // again once RunModal returns. The database step is a convenient point between the fade-in and
    // the fade-out.
    steps.onDatabase = [&] { busyWhileShown = splash.isVisible() && splash.busyBox->Active(); };

    EXPECT_EQ(splash.size(), QSize(600, 354));
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Vorlane Starting Up..."));
    EXPECT_EQ(splash.RunModal(), tSplashMachine::Result::Ok);

    const QString sound = platform::ExeFolder() + "player.mp3";
    EXPECT_EQ(played, QStringList{sound});
    EXPECT_EQ(QFileInfo(sound).size(), TfrmSplash::StartupSound().size());
    EXPECT_TRUE(busyWhileShown);
    EXPECT_FALSE(splash.busyBox->Active()) << "the busy bar stops at the end";
    // The fade-out ends at 1, not 0; the window is then taken away by hiding it.
    EXPECT_EQ(splash.Alpha(), 1) << "faded out";
    EXPECT_FALSE(splash.isVisible());
    // The splash does its own sound, bar and fades; the caller's steps are asked for the rest.
    EXPECT_FALSE(steps.calls.contains("outer sound") || steps.calls.contains("outer alpha") ||
                 steps.calls.contains("outer stop busy"));
}

// Warnings of Qt's platform plug-in that contain a text, while it lives.
class tPlatformWarnings {
public:
    // Qt's message handler is a plain function without a context argument, so the live object is
    // reached through current_. It is set before the handler is installed, so that the first
    // message already finds it. Only one object may live at a time, because a second would take
    // over current_ and clear it on its way out.
    explicit tPlatformWarnings(const char* text) : text_(text)
    {
        current_ = this;
        previous_ = qInstallMessageHandler(&tPlatformWarnings::Handle);
    }
    ~tPlatformWarnings()
    {
        // The old handler goes back first. Clearing current_ before that would leave a moment in
        // which messages reach Handle and are dropped.
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    int count = 0;

private:
    // A matching message is counted and swallowed; the others go on to the handler that was there
    // before, so unrelated warnings still show up in the test's output.
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (current_ && message.contains(QLatin1String(current_->text_)))
            ++current_->count;
        else if (current_ && current_->previous_)
            current_->previous_(type, context, message);
    }
    static inline tPlatformWarnings* current_ = nullptr;
    const char* text_;
    QtMessageHandler previous_ = nullptr;
};

TEST(SplashScreen, AScreenlessPlatformIsNotAskedForOpacity)
{
    // Off screen a window has no opacity: each ask would only print a warning.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    tPlatformWarnings warnings("opacity");
    SplashFakeSteps steps;
    TfrmSplash splash(steps, false, false, nullptr, FastClock());
    splash.PlaySound = [](const QString&) {};
    EXPECT_EQ(splash.RunModal(), tSplashMachine::Result::Ok);
    EXPECT_EQ(splash.Alpha(), 1);
    EXPECT_EQ(warnings.count, 0);
}

// A top-level window that counts its paints.
class tPaintedWindow : public QWidget {
public:
    // Counts paint events, which is how the test knows a window has really drawn and was not
    // merely shown.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::green);
    }
};

TEST(SplashScreen, KeptAfterTheStartItLeavesOnceThePageHasDrawn)
{
    SplashFakeSteps steps;
    TfrmSplash splash(steps, false, false, nullptr, FastClock());
    splash.PlaySound = [](const QString&) {};
    // Has to come before RunModal, as the choice is about how the sequence ends: without it the
    // splash would be faded out and hidden by the time RunModal returns.
    splash.KeepAfterStart();
    ASSERT_EQ(splash.RunModal(), tSplashMachine::Result::Ok);
    EXPECT_TRUE(splash.isVisible()) << "the splash stays over the start of the first page";
    EXPECT_EQ(splash.Alpha(), 255) << "and stays whole until then";
    EXPECT_EQ(splash.cursor().shape(), Qt::BlankCursor);

    tPaintedWindow other, page;
    bool gone = false;
    // The limit of 60 s is far beyond the 5 s waits below, so if gone is set in time, it was the
    // page's frame that caused it and not the limit.
    splash.LeaveOverFirstFrame([&](QWidget* w) { return w == &page; }, 60000, [&] { gone = true; });
    // Another window drawing does not take the splash away.
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.paints > 0; }, 5000));
    // Leaves time for a mistaken fade-out to show itself. With the fast clock a fade needs only a
    // few ticks, so 100 ms would be enough to see one start.
    QTest::qWait(100);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_FALSE(gone);
    // The page's first frame does: the splash fades out over it and goes.
    page.resize(400, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone; }, 5000));
    EXPECT_GT(page.paints, 0);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.Alpha(), 1);

    // A page that never draws keeps the splash no longer than the limit; one never shown leaves at once.
    TfrmSplash waiting(steps, false, false, nullptr, FastClock());
    waiting.PlaySound = [](const QString&) {};
    waiting.KeepAfterStart();
    ASSERT_EQ(waiting.RunModal(), tSplashMachine::Result::Ok);
    bool waitingGone = false;
    // The predicate refuses every window, which leaves the 200 ms limit as the only way out. The
    // visibility check right after the call shows that the splash does not leave early.
    waiting.LeaveOverFirstFrame([](QWidget*) { return false; }, 200, [&] { waitingGone = true; });
    EXPECT_TRUE(waiting.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitingGone; }, 5000));
    EXPECT_FALSE(waiting.isVisible());
    TfrmSplash silent(steps, true, false, nullptr, FastClock());
    silent.KeepAfterStart();
    ASSERT_EQ(silent.RunModal(), tSplashMachine::Result::Ok);
    bool silentGone = false;
    silent.LeaveOverFirstFrame([](QWidget*) { return true; }, 60000, [&] { silentGone = true; });
    // Checked without waiting: for a splash that is not on screen, gone has to be called before
    // LeaveOverFirstFrame returns.
    EXPECT_TRUE(silentGone);
}

TEST(SplashScreen, FailureAnswersCancelAndClosingBeforeTheEndAnswersTerminate)
{
    {
        SCOPED_TRACE("trigger input fails");
        SplashFakeSteps steps;
        // With the trigger step failing, the sequence pauses for 2000 ms through the fake Sleep,
        // which only notes the number, and ends in Cancel before it asks for the database.
        steps.triggerOk = false;
        TfrmSplash splash(steps, true, false);
        EXPECT_EQ(splash.RunModal(), tSplashMachine::Result::Cancel);
        EXPECT_TRUE(steps.calls.contains("sleep 2000"));
        EXPECT_FALSE(steps.calls.contains("database"));
    }
    {
        SCOPED_TRACE("closed while the database is checked");
        SplashFakeSteps steps;
        TfrmSplash splash(steps, false, false, nullptr, FastClock());
        splash.PlaySound = [](const QString&) {};
        // Closes the window from inside a step, so the sequence is still in the middle of a call
        // when the close arrives. It must not go on to the helpers, and its state must stay below
        // 10, the value a finished start shows.
        steps.onDatabase = [&] { splash.close(); };
        EXPECT_EQ(splash.RunModal(), tSplashMachine::Result::Terminate);
        EXPECT_LT(splash.State(), 10);
        EXPECT_FALSE(steps.calls.contains("helpers")) << "nothing runs after the close";
    }
    {
        SCOPED_TRACE("closed during the fade-in");
        SplashFakeSteps steps;
        TfrmSplash splash(steps, false, false);  // the real clock: the fade takes half a second
        splash.PlaySound = [](const QString&) {};
        // Fires about 100 ms into the half-second fade-in. The splash is the timer's context
        // object, so the shot is dropped if the splash is destroyed first. State 1 with no step
        // called shows that the caller's work begins only after the fade-in.
        QTimer::singleShot(100, &splash, [&] { splash.close(); });
        EXPECT_EQ(splash.RunModal(), tSplashMachine::Result::Terminate);
        EXPECT_EQ(splash.State(), 1);
        EXPECT_TRUE(steps.calls.isEmpty());
    }
}

// The columns of an image row that hold light pixels (the white status text).
int LitWidth(const QImage& image, int top, int bottom)
{
    // Starts at -1 so that a band without light pixels answers 0. If the rightmost light pixel is
    // in column 7, the answer is 8. The rows run from top up to but not including bottom, and are
    // cut to the image.
    int right = -1;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 160)
                right = std::max(right, x);
    return right + 1;
}

TEST(SplashScreen, StatusLinesAreDrawnNewestAtTheBottomAndStartupCodesSkipped)
{
    SplashFakeSteps steps;
    TfrmSplash splash(steps, false, false);
    // One narrow line and one wide line, so the width of the lit area tells which of them was
    // drawn in a band. The two skipped codes sit between them and would shift the lines if they
    // got through.
    splash.AddStatus(1, QStringLiteral("I"));
    splash.AddStatus(308, QStringLiteral("screen location line"));
    splash.AddStatus(758, QStringLiteral("0"));
    splash.AddStatus(902, QStringLiteral("WWWWWWWWWWWWWWWWWWWW"));
    EXPECT_EQ(splash.StatusLines(), QStringList({"I", "WWWWWWWWWWWWWWWWWWWW"}));

    // grab paints the panel into a picture without the splash being shown or run.
    const QImage text = splash.pbText->grab().toImage();
    ASSERT_EQ(text.size(), QSize(570, 187));
    // The bands are counted up from the bottom edge. With a line height of 15 and a panel height
    // of 187, the newest line is looked for in rows 172 to 186 and the one before it in rows 156
    // to 170, with row 171 left out between them.
    const int line = QFontMetrics(splash.pbText->font()).height();
    const int h = text.height();
    const int newest = LitWidth(text, h - line, h);
    const int older = LitWidth(text, h - 2 * line - 1, h - line - 1);
    EXPECT_GT(newest, 150) << "the newest line sits at the bottom";
    EXPECT_GT(older, 0);
    EXPECT_LT(older, 30) << "the line before it sits one line higher";
    EXPECT_EQ(LitWidth(text, 0, h - 2 * line - 2), 0) << "nothing above the two lines";

    // More lines than fit: the newest still at the bottom, the oldest dropped off the top.
    for (int i = 0; i < 40; ++i)
        splash.AddStatus(902, i == 39 ? QStringLiteral("I") : QStringLiteral("WWWWWWWWWWWWWWWWWWWW"));
    // The widths are now the other way round: the narrow "I" came last and must be at the bottom,
    // while the top band must still hold a wide line, which shows that the panel is filled to its
    // upper edge.
    const QImage full = splash.pbText->grab().toImage();
    EXPECT_LT(LitWidth(full, h - line, h), 30);
    EXPECT_GT(LitWidth(full, 0, line), 150);

    // A listener kept after the splash is gone does nothing.
    std::function<void(int, const QString&)> listener;
    {
        SplashFakeSteps other;
        auto gone = std::make_unique<TfrmSplash>(other, true, false);
        // Held by pointer so that the inner block can destroy the splash while the listener lives
        // on outside it. The call after the block passes if it simply returns.
        listener = gone->StatusListener();
        listener(902, QStringLiteral("kept"));
        EXPECT_EQ(gone->StatusLines(), QStringList{"kept"});
    }
    listener(902, QStringLiteral("after"));
}

TEST(SplashScreen, StartupSoundIsWrittenUnlessAFileOfItsSizeIsThere)
{
    const QByteArray sound = TfrmSplash::StartupSound();
    ASSERT_GT(sound.size(), 20000);
    EXPECT_TRUE(sound.startsWith("RIFF"));
    EXPECT_EQ(sound.mid(8, 4), QByteArray("WAVE"));
    // The size field of a RIFF file counts the bytes after the tag and the field itself, hence 8
    // less than the whole file.
    EXPECT_EQ(qFromLittleEndian<quint32>(sound.constData() + 4), quint32(sound.size() - 8));

    const QString folder = platform::ExeFolder();
    const QString file = folder + "player.mp3";
    const auto write = [&](const QByteArray& data) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    };
    // Answers an empty array when the file cannot be opened, so a missing file fails the
    // comparison instead of ending the test.
    const auto read = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    TfrmSplash::SaveStartupSound(folder);
    EXPECT_EQ(read(), sound);

    // Same length but different bytes: if the contents were compared too, this file would be
    // replaced. It shows that the size alone decides.
    const QByteArray sameSize(sound.size(), 'z');
    write(sameSize);
    TfrmSplash::SaveStartupSound(folder.chopped(1));  // with or without the trailing slash
    EXPECT_EQ(read(), sameSize) << "a file of the sound's size is left alone";

    write("short");
    TfrmSplash::SaveStartupSound(folder);
    EXPECT_EQ(read(), sound) << "a file of another size is replaced";

    TfrmSplash::SaveStartupSound(folder + "no/such/folder/");  // errors are ignored

    // A full disk: the file keeps what it held rather than a sound cut short.
    write("short");
    {
        // The limit is half the sound's size, so the five bytes already there fit but the full
        // sound does not. It is held only in this block, and the file is read back after it.
        testsupport::FileSizeLimit full(rlim_t(sound.size() / 2));
        TfrmSplash::SaveStartupSound(folder);
    }
    EXPECT_EQ(read(), QByteArray("short"));
}

TEST(SplashScreen, PictureNoticeExePathAndAMissingMonitor)
{
    const QImage image = TfrmSplash::SplashImage();
    EXPECT_EQ(image.size(), QSize(600, 354));
    EXPECT_LT(qGray(image.pixel(300, 200)), 80) << "the status lines are written on a dark panel";

    struct Case { int year; const char* shows; };
    // A year before 2009 is raised to 2009, 2009 itself is the boundary and stays, and a later
    // year such as 2031 is shown as given.
    for (const Case& c : {Case{2005, "2009"}, Case{2009, "2009"}, Case{2031, "2031"}}) {
        const QString notice = TfrmSplash::CopyNotice(c.year);
        EXPECT_TRUE(notice.contains(QLatin1String(c.shows))) << c.year << " " << notice.toStdString();
    }

    TfrmSplash::WritePlayerExePath();
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Quenlow\\Vorlane")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("mainexe")),
              platform::ExeFolder() + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(GetPlayerFolder(), platform::ExeFolder()) << "the feed helper finds the player's folder";

    // Placed on the monitor of the switch; a switch naming no monitor leaves the splash where
    // it is, and the splash still runs.
    const QStringList saved = tAppSettings::CommandLine();
    const QRect first = QGuiApplication::screens().at(0)->geometry();
    struct Placement { const char* monitorSwitch; QPoint expected; };
    for (const Placement& c : {Placement{"/MONITOR=0", SplashTopLeft(first, QSize(600, 354))},
                               Placement{"/MONITOR=7", QPoint(0, 0)}}) {
        SCOPED_TRACE(c.monitorSwitch);
        // The switch must be in place before the splash is constructed, since the position is
        // checked before RunModal. For a monitor number that does not exist, the expected point
        // (0, 0) is that of a window nobody has moved.
        tAppSettings::SetCommandLine({QStringLiteral("Playnor"), QLatin1String(c.monitorSwitch)});
        SplashFakeSteps steps;
        TfrmSplash splash(steps, false, false, nullptr, FastClock());
        splash.PlaySound = [](const QString&) {};
        EXPECT_EQ(splash.pos(), c.expected);
        EXPECT_EQ(splash.RunModal(), tSplashMachine::Result::Ok);
    }
    // A plain restore is enough here: only EXPECT checks stand between saving the command line and
    // this point, and those do not leave the test early.
    tAppSettings::SetCommandLine(saved);
}

}  // namespace
