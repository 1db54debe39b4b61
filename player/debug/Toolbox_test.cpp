/*
 * Exercises the tool window with no real preview behind it: a test builds one or more, replaces
 * the clock or the callbacks where it needs to, and reads back captions, list lines and button
 * states. Time moves when a test calls the tick method or changes its own clock variable, so the
 * expected play times are exact. The close callback arrives through the event loop, so the tests
 * wait for it. The last test goes through the variable language, where the lifetime and creation
 * order of several windows decide which one receives a line.
 */
#include "player/debug/Toolbox.h"

#include "player/PlayerVariables.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <memory>
#include <stdexcept>

namespace {

void SetFake(TTools& tools, const QDateTime& when)
{
    tools.DD->setDate(when.date());
    tools.DT->setTime(when.time());
}

TEST(Toolbox, FakeClockRunsAMinutePerTickAcrossMidnightAndStampsLines)
{
    TTools tools;
    tools.SetFakeClockVisible(true);
    // Half a minute before midnight on the last day of February 2026, which is no leap year: one
    // tick must carry into the day and the month and leave the 30 seconds as they are.
    SetFake(tools, QDateTime(QDate(2026, 2, 28), QTime(23, 59, 30)));
    tools.Timer1Timer();
    EXPECT_EQ(tools.FakeNow(), QDateTime(QDate(2026, 3, 1), QTime(0, 0, 30)));
    EXPECT_EQ(tools.FakeClock(), tools.FakeNow());

    for (int i = 0; i < 60; ++i)
        tools.Timer1Timer();
    EXPECT_EQ(tools.FakeNow(), QDateTime(QDate(2026, 3, 1), QTime(1, 0, 30))) << "an hour in sixty ticks";

    tools.AddLine(QStringLiteral("Page welcome shown"));
    tools.AddLine(QStringLiteral("Script line 2"));
    // No tick falls between the two calls, so both lines bear the same stamp, with the day before
    // the month.
    EXPECT_EQ(tools.Lines(), QStringList({"01/03/2026 01:00:30 Page welcome shown", "01/03/2026 01:00:30 Script line 2"}));
    EXPECT_EQ(tools.ListBox1->currentRow(), 1) << "the newest line is selected";
}

TEST(Toolbox, PlayTimeCountsFromTheShowingWithoutTheFakeClock)
{
    TTools tools;
    qint64 now = 5000;
    // The lambda holds now by reference, so assigning now moves the window's clock. It is set
    // before show(), where the play time starts, and begins at 5000 to prove that a difference is
    // shown and not the clock itself.
    tools.Clock = [&] { return now; };
    tools.show();
    struct Case { qint64 at; const char* ticker; };
    // 62345 ms are 1 minute, 2 seconds and 345 ms. The last case is 62 minutes and 3004 ms after
    // the showing, so the minutes read 62 - 60 = 02.
    const Case cases[] = {
        {5000, "00:00.000"},
        {5000 + 62345, "01:02.345"},
        {5000 + 62 * 60000 + 3004, "02:03.004"},  // minutes modulo 60
    };
    for (const Case& c : cases) {
        now = c.at;
        tools.Timer1Timer();
        EXPECT_EQ(tools.Ticker->text(), QLatin1String(c.ticker));
    }
    tools.AddLine(QStringLiteral("Playing page 7"));
    EXPECT_EQ(tools.Lines(), QStringList{"02:03.004 Playing page 7"});
    // The two clock readings are taken at different moments, hence the tolerance of two seconds.
    EXPECT_LE(qAbs(tools.FakeClock().secsTo(QDateTime::currentDateTime())), 2) << "the real clock without the fake one";
}

// The visible state of the window in each mode, once shown.
TEST(Toolbox, EachModeShowsItsCaptionsAndButtons)
{
    struct Case {
        bool signOff, script, project;
        const char* caption;
        const char* button1;
        const char* label1;
        bool list, skip, restart;
    };
    const Case cases[] = {
        {false, false, false, "Toolbox", "Close Preview Window", "Play Time:", true, false, false},
        {true, false, false, "Page Sign-off Preview", "Ok, Close Page", "Play Time:", false, false, false},
        {false, true, false, "Script Preview", "OK, Done", "Run Time:", true, true, true},
        {false, false, true, "Project Preview", "OK, Done", "Play Time:", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TTools tools;
        tools.SetModes(c.signOff, c.script, c.project);
        tools.show();
        EXPECT_EQ(tools.windowTitle(), QLatin1String(c.caption));
        EXPECT_EQ(tools.Button1->text(), QLatin1String(c.button1));
        EXPECT_EQ(tools.Label1->text(), QLatin1String(c.label1));
        EXPECT_EQ(tools.ListBox1->isVisible(), c.list);
        EXPECT_EQ(tools.Ticker->isVisible(), c.list);
        EXPECT_EQ(tools.PageSkip->isVisible(), c.skip);
        EXPECT_EQ(tools.btnRestart->isVisible(), c.restart);
        const QRect b1 = tools.Button1->geometry();
        // QRect::right() is left + width - 1, so the button's last column is width - 5 and four
        // columns stay free beside it.
        EXPECT_EQ(b1.right(), tools.width() - 5) << "the close button reaches the right side";
        if (c.restart) {
            // right() + 1 is the first column after the restart button; the other 5 is the gap
            // between the two.
            EXPECT_EQ(b1.left(), tools.btnRestart->geometry().right() + 1 + 5);
        }
        if (c.signOff) {
            EXPECT_EQ(tools.height(), tools.pnlBot->height()) << "only the bottom panel is left";
        }
    }
}

TEST(Toolbox, ButtonsCallTheirCallbacksAndClosingEndsThePreview)
{
    TTools tools;
    EXPECT_EQ(TTools::Current(), &tools);
    tools.SetModes(false, true, false);
    int skips = 0, restarts = 0, closes = 0;
    // The callback counts first and then throws, so the checks after the click cover the error
    // path: the exception must not leave the click, and the button must come back.
    tools.OnSkip = [&] {
        ++skips;
        EXPECT_FALSE(tools.PageSkip->isEnabled()) << "no second skip while one is on its way";
        throw std::runtime_error("control window gone");
    };
    tools.OnRestart = [&] { ++restarts; };
    tools.OnClose = [&] { ++closes; };
    tools.show();

    QTest::mouseClick(tools.PageSkip, Qt::LeftButton);
    EXPECT_EQ(skips, 1);
    EXPECT_TRUE(tools.PageSkip->isEnabled()) << "enabled again after an error";
    QTest::mouseClick(tools.btnRestart, Qt::LeftButton);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(closes, 0);

    QTest::mouseClick(tools.Button1, Qt::LeftButton);
    EXPECT_FALSE(tools.isVisible());
    // The callback is not run inside the click; qWaitFor() turns the event loop for up to a second
    // until it has come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 1000));
    EXPECT_EQ(TTools::Current(), nullptr) << "a closed Toolbox is no longer the program's";
    EXPECT_EQ(skips + restarts, 2);
}

TEST(Toolbox, ThePreviewMayFreeTheToolboxWhenToldOfTheClose)
{
    auto tools = std::make_unique<TTools>();
    bool told = false;
    // Frees the window from inside its own callback. The flag is set first because reset() may
    // destroy this lambda together with its captures.
    tools->OnClose = [&] {
        told = true;
        tools.reset();
    };
    tools->show();
    tools->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return told; }, 1000));
    EXPECT_EQ(tools, nullptr);
    EXPECT_EQ(TTools::Current(), nullptr);
}

TEST(Toolbox, TheLanguagesActionLinesGoToTheOpenToolboxOnly)
{
    // The language knows no window: an open Toolbox takes its lines, a closed or freed one none.
    tPlayerVariableLanguage language;
    // A line begins with a time stamp that differs from run to run, so the comparison takes the
    // text from "Actions:" on.
    auto seenLines = [](const TTools& tools) {
        QStringList seen;
        for (const QString& line : tools.Lines())
            if (line.contains(QLatin1String("Actions:")))
                seen << line.mid(line.indexOf(QLatin1String("Actions:")));
        return seen;
    };
    // No window exists yet: the call must get by without one, and the line must not turn up later
    // in a window made afterwards.
    language.SetUserVariable("seen", "before", "Test");
    auto first = std::make_unique<TTools>();
    auto second = std::make_unique<TTools>();
    language.SetUserVariable("seen", "open", "Test");
    EXPECT_TRUE(seenLines(*first).isEmpty()) << "only the newest Toolbox is the program's";
    EXPECT_EQ(seenLines(*second), QStringList{"Actions: Test - $$seen=open"});

    second->show();
    second->close();
    language.SetUserVariable("seen", "closed", "Test");
    EXPECT_EQ(seenLines(*second), QStringList{"Actions: Test - $$seen=open"});
    second.reset();
    language.SetUserVariable("seen", "freed", "Test");
    // The older window is still alive here, yet it does not take over the role when the newer one
    // goes.
    EXPECT_TRUE(seenLines(*first).isEmpty());

    // A sink of the language's own comes first.
    auto third = std::make_unique<TTools>();
    QStringList sunk;
    language.ToolsSink = [&](const QString& line) { sunk << line; };
    language.SetUserVariable("seen", "sunk", "Test");
    EXPECT_EQ(sunk, QStringList{"Actions: Test - $$seen=sunk"});
    EXPECT_TRUE(seenLines(*third).isEmpty());
}

}  // namespace
