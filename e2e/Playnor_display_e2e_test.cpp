// The real player on a virtual X display whose screen saver blanks the screen after three seconds
// without input, read back from the X server itself: a page keeps the screen on, a page with the
// screen-sleep plug-in lets it blank, and a screen blanked before the player started comes on as
// it starts. Skipped where no Xvfb is installed.
#include "e2e/PlaynorXvfbFixture.h"

#include "core/model/testdata/DisplayItems.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

// The X headers define short macro names: they come last.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

using playnor_rig::tPlaynorRig;

// The X server's own screen saver, as a person's "xset s" sets and reads it.
class tScreenSaver {
public:
    explicit tScreenSaver(const QString& display) : display_(XOpenDisplay(display.toLocal8Bit().constData())) {}
    ~tScreenSaver()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    tScreenSaver(const tScreenSaver&) = delete;
    tScreenSaver& operator=(const tScreenSaver&) = delete;

    bool Open() const { return display_ != nullptr; }
    // Blanks after that many seconds without input.
    void BlankAfter(int seconds)
    {
        XSetScreenSaver(display_, seconds, 0, PreferBlanking, AllowExposures);
        XSync(display_, False);
    }
    // Blanks the screen now, as its time running out does.
    void BlankNow()
    {
        XForceScreenSaver(display_, ScreenSaverActive);
        XSync(display_, False);
    }
    bool Blanked()
    {
        XScreenSaverInfo info{};
        XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), &info);
        return info.state == ScreenSaverOn;
    }

private:
    Display* display_;
};

class PlaynorDisplay : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    // Starts the player on a project of one page (with the screen-sleep plug-in when asked) and
    // waits until that page is shown.
    void PlayOnePage(bool screenSleep)
    {
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
        ASSERT_GT(project, 0);
        if (screenSleep) {
            const QString name = QStringLiteral("DOZEMARK.vln");
            ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/vln")));
            ASSERT_TRUE(QFile::copy(testsupport::TestPluginFolder() + QStringLiteral("/TestPluginWidget.vln"),
                                    rig.home + QStringLiteral("/vln/") + name));
        }
        ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x402000, 60,
                               [&](tVorlaneProduct& page) {
                                   if (screenSleep)
                                       page.AddItem(MediaItem(QStringLiteral("DOZEMARK.vln"), QRect(500, 400, 100, 100), 2));
                               }),
                  0);
        ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
        ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
        const bool shown = tPlaynorRig::WaitFor(
            [&] {
                for (const QString& line : rig.Texts(951))
                    if (line.contains(QLatin1String("Barcode=A")))
                        return true;
                return false;
            },
            30000, 50);
        ASSERT_TRUE(shown) << LogDump().toStdString();
        EXPECT_TRUE(rig.Texts(885).isEmpty()) << LogDump().toStdString();
    }

    // Plays a page (with the screen-sleep plug-in when asked) on a screen that blanks after three
    // seconds; answers whether the screen blanked in the eight seconds after the page came.
    bool BlankedWhilePlaying(bool screenSleep)
    {
        tScreenSaver saver(display.Display());
        EXPECT_TRUE(saver.Open());
        if (!saver.Open())
            return false;
        saver.BlankAfter(3);
        PlayOnePage(screenSleep);
        if (HasFatalFailure())
            return false;
        if (screenSleep)
            return tPlaynorRig::WaitFor([&] { return saver.Blanked(); }, 8000, 100);
        // Looked at for a few times the screen saver's time, whatever the machine's load.
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 8000) {
            if (saver.Blanked())
                return true;
            QThread::msleep(100);
        }
        return false;
    }
};

TEST_F(PlaynorDisplay, APageKeepsTheScreenOnWhileItPlays)
{
    EXPECT_FALSE(BlankedWhilePlaying(false)) << LogDump().toStdString();
}

TEST_F(PlaynorDisplay, APageWithTheScreenSleepPluginLetsTheScreenBlank)
{
    EXPECT_TRUE(BlankedWhilePlaying(true)) << LogDump().toStdString();
}

// A screen that blanked before the player started (a machine left idle, a player restarting
// after a fault) comes on as the player starts, before its first page: here that page holds
// the screen-sleep plug-in, so only the start can have woken it.
TEST_F(PlaynorDisplay, AScreenThatBlankedBeforeThePlayerStartedComesOnAsItStarts)
{
    tScreenSaver saver(display.Display());
    ASSERT_TRUE(saver.Open());
    // Long enough that the screen saver's own time never runs out during the test.
    saver.BlankAfter(600);
    saver.BlankNow();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return saver.Blanked(); }, 5000, 50));
    PlayOnePage(true);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(saver.Blanked()) << LogDump().toStdString();
}

}  // namespace
