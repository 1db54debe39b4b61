/*
 * Drives tSplashMachine with a fake clock and a fake tSplashSteps, so no window, timer or real
 * waiting is involved. FakeSteps answers from its flags and records calls and alpha values; Drive
 * ticks a machine to its end and returns the visited states and the result. The first test
 * compares whole runs over a table of worlds, the second sets the clock by hand to check fade
 * values and the helper wait, and the third checks where the local sync line falls in the log.
 */
#include "player/app/startup/SplashMachine.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// A world that answers as the case says and writes down what the machine asked of it.
struct FakeSteps : tSplashSteps {
    // The defaults describe a start that succeeds, so a test only changes the answers it is about.
    bool trigger = true, database = true, engineerOk = false, localSync = false, master = false;
    int helpers = 0;
    bool place = true;
    // Kept in call order, which lets a test compare positions. The trigger, database and instance
    // questions leave no entry; they show only through the states that follow.
    QStringList calls;
    // Apart from calls, so that the many fade ticks do not flood that list.
    QList<int> alphas;

    void StartSoundAndBusy() override { calls << "sound"; }
    void SetAlpha(int alpha) override { alphas << alpha; }
    void CreateSettingsAndLog() override { calls << "settings"; }
    bool ApplyTriggerMode() override { return trigger; }
    bool HasDatabaseSession() override { return database; }
    // The machine puts this in brackets after its own text, which is why the expected log lines
    // end in it.
    QString DatabaseServer() override { return QStringLiteral("db.example:3307: Database server not responding"); }
    void RestartDatabaseService() override { calls << "restart db"; }
    bool ShowEngineerScreen() override { calls << "engineer"; return engineerOk; }
    void SaveSettings() override { calls << "save"; }
    void SetStartupError(const QString& text) override { calls << "error " + text; }
    void Sleep(int ms) override { calls << QStringLiteral("sleep %1").arg(ms); }
    void Log(int code, const QString& text) override { calls << QStringLiteral("log %1 %2").arg(code).arg(text); }
    void LogInfo(int code, const QString& text) override { calls << QStringLiteral("info %1 %2").arg(code).arg(text); }
    bool LocalSyncEnabled() override { return localSync; }
    bool LocalSyncMaster() override { return master; }
    int StartHelpers() override { calls << "helpers"; return helpers; }
    void StartRssCache() override { calls << "rss"; }
    bool ClaimInstance() override { return place; }
    void SetPreviewMode() override { calls << "preview mode"; }
    void StopBusy() override { calls << "stop busy"; }
};

struct SplashRun {
    QList<int> states;  // the states visited, one per tick (70..100 folded into one entry 70)
    tSplashMachine::Result result;
    int ticks = 0;
};

// Moves the clock 40 ms after each tick, as the splash's timer would. State 0 therefore takes its
// fade start at 5000 and the first tick of state 1 sees 5040, an elapsed time of 40.
SplashRun Drive(FakeSteps& steps, bool silent, bool safeMode, bool fadeOutLater = false)
{
    qint64 now = 5000;
    // The clock captures now by reference, so the machine sees each later change to it.
    tSplashMachine machine(steps, [&] { return now; }, silent, safeMode);
    machine.SetFadeOutLater(fadeOutLater);
    SplashRun run;
    for (;;) {
        const int state = machine.State();
        // Keeps 70 itself but drops 71 to 100, so a wait of 31 ticks shows as a single entry.
        if (!(state > 70 && state <= 100))
            run.states << state;
        ++run.ticks;
        const bool again = machine.Tick();
        now += 40;
        // The tick limit keeps a machine that does not finish from hanging the test; its result
        // would then still be Running.
        if (!again || run.ticks > 500)
            break;
    }
    run.result = machine.GetResult();
    return run;
}

using R = tSplashMachine::Result;

TEST(SplashMachine, WalksTheStartupSequenceForEachWorld)
{
    struct Case {
        const char* name;
        bool silent, safeMode, trigger, database, engineerOk;
        int helpers;
        bool place;
        QList<int> states;
        R result;
        QStringList mustCall, mustNotCall;
    };
    // The round brackets matter: they make 13 entries of value 1, where braces would make the two
    // entries 13 and 1.
    const QList<int> fadeIn(13, 1);   // ticks at 40 ... 520 ms after the start: the 13th sees 520 >= 510
    // The same count as the fade-in, because state 8 takes the start time one tick before state 9
    // first runs.
    const QList<int> fadeOut(13, 9);
    // Joins the parts into one flat list, so the repeated fade ticks need not be written out.
    auto seq = [](std::initializer_list<QList<int>> parts) {
        QList<int> out;
        for (const auto& p : parts)
            out += p;
        return out;
    };
    // Failing rows end with the state whose tick failed: Drive stops on that tick, so kFailed is
    // not listed.
    const Case cases[] = {
        {"silent start", true, false, true, true, false, 0, true, {0, 3, 4, 5, 6, 7, 8, 10}, R::Ok,
         {"settings", "helpers", "rss", "stop busy"}, {"sound"}},
        {"visible start fades in and out", false, false, true, true, false, 0, true,
         seq({{0}, fadeIn, {3, 4, 5, 6, 7, 8}, fadeOut, {10}}), R::Ok, {"sound", "stop busy"}, {}},
        {"helpers get time before the instance check", true, false, true, true, false, 2, true,
         {0, 3, 4, 5, 6, 70, 7, 8, 10}, R::Ok, {"log 902 2 helper(s) sucessfully initialized."}, {}},
        {"trigger fails", true, false, false, true, false, 0, true, {0, 3, 4}, R::Cancel,
         {"log 902 Error connecting to external trigger...", "error Error connecting to external trigger", "sleep 2000"},
         {"engineer", "helpers"}},
        {"trigger fails in safe mode, engineer confirms", true, true, false, true, true, 0, true, {0, 3, 4}, R::Cancel,
         {"engineer", "save"}, {"sleep 2000"}},
        {"trigger fails in safe mode, engineer cancels", true, true, false, true, false, 0, true, {0, 3, 4}, R::Cancel,
         {"engineer"}, {"save", "sleep 2000"}},
        {"no database restarts its service", true, false, true, false, false, 0, true, {0, 3, 4, 5}, R::Cancel,
         {"log 30 Error connecting to database, sending service restart signal and quitting. (db.example:3307: Database "
          "server not responding)",
          "restart db", "log 30 Error connecting to database. (db.example:3307: Database server not responding)",
          "error Error connecting to database"},
         {"engineer", "helpers"}},
        {"no database in safe mode opens the engineer screen", true, true, true, false, true, 0, true, {0, 3, 4, 5},
         R::Cancel, {"log 30 Error connecting to database. (db.example:3307: Database server not responding)", "engineer", "save"},
         {"restart db"}},
        {"too many players", true, false, true, true, false, 0, false, {0, 3, 4, 5, 6, 7}, R::Terminate,
         {"log 902 Too many instances of Vorlane loaded, exiting.", "preview mode"}, {"stop busy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps steps;
        steps.trigger = c.trigger;
        steps.database = c.database;
        steps.engineerOk = c.engineerOk;
        steps.helpers = c.helpers;
        steps.place = c.place;
        // Each row gets fresh steps and a fresh machine, so no recorded call carries over to the
        // next.
        const SplashRun run = Drive(steps, c.silent, c.safeMode);
        EXPECT_EQ(run.states, c.states);
        EXPECT_EQ(run.result, c.result);
        for (const QString& call : c.mustCall)
            EXPECT_TRUE(steps.calls.contains(call)) << call.toStdString();
        for (const QString& call : c.mustNotCall)
            EXPECT_FALSE(steps.calls.contains(call)) << call.toStdString();
        // Alpha is set only in states 1 and 9, and a silent start passes through neither.
        if (c.silent) {
            EXPECT_TRUE(steps.alphas.isEmpty());
        }
    }

    // A splash that leaves over the first page fades in, and ends at full strength.
    FakeSteps steps;
    const SplashRun run = Drive(steps, false, false, true);
    EXPECT_EQ(run.states, seq({{0}, fadeIn, {3, 4, 5, 6, 7, 8, 10}}));
    EXPECT_EQ(run.result, R::Ok);
    ASSERT_FALSE(steps.alphas.isEmpty());
    // State 8 goes straight to 10 here, so the last value is the 255 that ended the fade-in.
    EXPECT_EQ(steps.alphas.last(), 255);
    EXPECT_TRUE(steps.calls.contains(QStringLiteral("stop busy")));
}

TEST(SplashMachine, FadesFollowTheClockAndHelpersWaitThirtyOneTicks)
{
    FakeSteps steps;
    steps.helpers = 1;
    qint64 now = 0;
    tSplashMachine machine(steps, [&] { return now; }, false, false);
    machine.Tick();  // state 0 remembers the start
    // Each row sets the clock, ticks once and checks alpha and the next state. 509 / 2 is cut to
    // 254 and the state stays 1; at 510 the fade is over, with 255 and state 3.
    const struct { qint64 at; int alpha; int next; } fadeIn[] = {{0, 0, 1}, {100, 50, 1}, {509, 254, 1}, {510, 255, 3}};
    for (const auto& f : fadeIn) {
        now = f.at;
        machine.Tick();
        EXPECT_EQ(steps.alphas.last(), f.alpha) << f.at;
        EXPECT_EQ(machine.State(), f.next) << f.at;
    }
    // The clock stands still from here: states 3 to 6 do not look at it, and the one started
    // helper leads to 70.
    while (machine.State() != 70)
        machine.Tick();
    int waits = 0;
    // Counts the ticks from 70 to 99, which is 30, and the one that turns 100 into 7.
    while (machine.State() != 7) {
        machine.Tick();
        ++waits;
    }
    EXPECT_EQ(waits, 31);
    machine.Tick();  // 7 -> 8
    now = 10000;
    machine.Tick();  // 8 remembers the start of the fade-out
    // Times count from the 10000 that state 8 stored: 200 ms in gives 255 - 100 = 155, and 510 ms
    // in gives 1 and state 10.
    const struct { qint64 at; int alpha; int next; } fadeOut[] = {{10000, 255, 9}, {10200, 155, 9}, {10510, 1, 10}};
    for (const auto& f : fadeOut) {
        now = f.at;
        machine.Tick();
        EXPECT_EQ(steps.alphas.last(), f.alpha) << f.at;
        EXPECT_EQ(machine.State(), f.next) << f.at;
    }
    // State 10 answers false and sets Ok in the same tick.
    EXPECT_FALSE(machine.Tick());
    EXPECT_EQ(machine.GetResult(), R::Ok);
    EXPECT_FALSE(machine.Tick()) << "a finished splash stays finished";
}

TEST(SplashMachine, LocalSyncRoleIsLoggedBeforeTheHelpers)
{
    struct Case { bool enabled, master; const char* line; };
    // The last row has the master flag set while local sync is off: the flag alone must log
    // nothing.
    const Case cases[] = {{true, true, "log 999 Enabled as local master"},
                          {true, false, "log 999 Enabled as local slave"},
                          {false, true, nullptr}};
    for (const Case& c : cases) {
        FakeSteps steps;
        steps.localSync = c.enabled;
        steps.master = c.master;
        // A silent run is enough, as the line is written in state 6, which does not depend on the
        // fades.
        Drive(steps, true, false);
        const qsizetype helpers = steps.calls.indexOf("helpers");
        if (c.line) {
            const qsizetype at = steps.calls.indexOf(QString::fromUtf8(c.line));
            // A missing line gives -1, which would pass the order check below, so its presence is
            // checked first.
            EXPECT_GE(at, 0) << c.line;
            EXPECT_LT(at, helpers);
        } else {
            // Searches the joined text, so either role under any log code would be found.
            EXPECT_FALSE(steps.calls.join(u'\n').contains("Enabled as local"));
        }
    }
}

}  // namespace
