// "Configure Player..." of the editor's settings on a screen without a window manager: the real
// editor starts the real player's settings screen and waits for it. Read back from the screen:
// what the player's settings do not cover is the editor as it was drawn before, and the editor's
// waiting window does not lie hidden under the player's settings.
#include "e2e/ArdentorXvfbFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

namespace {

using playnor_rig::tPlaynorRig;

class PlayerConfigurationE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    PlayerConfigurationE2E() { screenSize = QSize(1366, 768); }
};

// Pixels of area that differ from before by more than a little, in hundredths.
int ChangedPercent(const QImage& before, const QImage& now, const QRect& area)
{
    int changed = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            ++all;
            const QRgb a = before.pixel(x, y), b = now.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 24)
                ++changed;
        }
    return all ? changed * 100 / all : 0;
}

TEST_F(PlayerConfigurationE2E, ThePlayersSettingsShowOverTheEditorWhichStaysDrawn)
{
    ASSERT_GT(MakeEmptyPage(QStringLiteral("CONFIG"), 0x404040), 0);
    // The player of the editor's program folder, reading its database from its settings file.
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Playnor"), rig.home + QStringLiteral("/Playnor")));
    rig.WriteSettings();
    ASSERT_TRUE(StraightToTheStartScreen());
    QRect start;
    StartAtTheStartScreen(start);
    if (HasFatalFailure())
        return;
    const QImage startScreen = SaveScreen(QStringLiteral("playerconfig_start"));
    // "Settings...", third in the second row of commands; "Configure Player..." at the left end
    // of the settings' bottom bar.
    ClickOnScreen(StartScreenCommand(start, 2, 1));
    const QString settings = Window(QStringLiteral("^Vorlane Editor Settings"));
    ASSERT_FALSE(settings.isEmpty()) << "the editor's settings did not open";
    const QRect settingsAt = WindowRect(settings);
    WaitForStillScreen();
    const QImage withSettings = SaveScreen(QStringLiteral("playerconfig_settings"));
    ClickOnScreen(settingsAt.bottomLeft() + QPoint(66, -28));
    const QString form = Window(QStringLiteral("^Vorlane Settings$"));
    ASSERT_FALSE(form.isEmpty()) << "the player's settings did not show";
    WaitForStillScreen();
    // The player's settings moved over the start screen's top and back, as a window does that
    // comes and goes there: what it uncovered is drawn again.
    const QRect placed = WindowRect(form);
    XDo({QStringLiteral("windowmove"), form, QString::number(placed.x()), QStringLiteral("0")});
    WaitForStillScreen();
    XDo({QStringLiteral("windowmove"), form, QString::number(placed.x()), QString::number(placed.y())});
    const QRect formAt = WindowRect(form);
    WaitForStillScreen();
    const QImage open = SaveScreen(QStringLiteral("playerconfig_open"));

    // The start screen's strip above the player's settings and the editor's settings is drawn
    // as it was.
    const QRect strip(start.left(), start.top(), start.width(), std::min(formAt.top(), settingsAt.top()) - start.top());
    ASSERT_GT(strip.height(), 20);
    EXPECT_LE(ChangedPercent(startScreen, open, strip), 2) << "the start screen is not drawn above the player's settings";

    // The waiting window says how to come back, where it can be read: not under the player's settings.
    const QString waiting = Window(QStringLiteral("^Player Configuration$"));
    ASSERT_FALSE(waiting.isEmpty()) << "the editor's waiting window went";
    const QRect waitingAt = WindowRect(waiting);
    EXPECT_TRUE(QRect(QPoint(0, 0), screenSize).contains(waitingAt));
    EXPECT_FALSE(waitingAt.intersects(formAt))
        << "the waiting window at " << waitingAt.x() << "," << waitingAt.y() << " lies under the player's settings at " << formAt.x()
        << "," << formAt.y() << " " << formAt.width() << "x" << formAt.height();

    // Cancel on the player's settings ends the player; the editor's settings come back usable.
    ClickOnScreen(formAt.bottomRight() + QPoint(-46, -17));
    EXPECT_TRUE(Gone(QStringLiteral("^Player Configuration$"))) << "the editor still waits for the player";
    EXPECT_FALSE(Window(QStringLiteral("^Vorlane Editor Settings")).isEmpty());
}

}  // namespace
