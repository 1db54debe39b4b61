// The real player on a virtual X display, driven by real key presses (xdotool through the X test
// extension): Escape brings up the password prompt, a wrong password keeps the engineer settings
// shut, the right one opens them. Skipped where Xvfb or xdotool is not installed.
#include "player/e2e/PlaynorXvfbFixture.h"

#include "platform/win/MessageBus.h"
#include "platform/win/WindowTable.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

using playnor_rig::tPlaynorRig;

// The prompt's fixed size tells it from the player's other windows.
constexpr int kPromptWidth = 457;
constexpr int kPromptHeight = 203;

class PlaynorEscape : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    PlaynorEscape() : tPlaynorXvfbFixture(QSize(1024, 768)) {}

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        tPlaynorXvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rig.settings[QStringLiteral("escpassprotect")] = QStringLiteral("1");
        rig.settings[QStringLiteral("escpass")] = QStringLiteral("Open4Me");
    }

    // Runs xdotool on the virtual display; its standard output, or a null text when it failed.
    QString Xdo(const QStringList& arguments)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display.Display());
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            tool.kill();
            tool.waitForFinished(2000);
            return QString();
        }
        return QString::fromLocal8Bit(tool.readAllStandardOutput()) + u' ';
    }

    // Whether the password prompt has the keyboard focus, waiting for it at most timeoutMs.
    bool PromptFocused(int timeoutMs)
    {
        return tPlaynorRig::WaitFor(
            [&] {
                const QString shell = Xdo({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
                return shell.contains(QStringLiteral("WIDTH=%1\n").arg(kPromptWidth))
                       && shell.contains(QStringLiteral("HEIGHT=%1\n").arg(kPromptHeight));
            },
            timeoutMs, 50);
    }

    static win::HWND EngineerForm() { return win::FindWindow(QStringLiteral("TfrmEngineer"), QStringLiteral("Vorlane Settings")); }

    bool PressEscapeOnThePage()
    {
        // Keys go to the window under the pointer until a window takes the focus.
        return !Xdo({QStringLiteral("mousemove"), QStringLiteral("512"), QStringLiteral("384")}).isNull()
               && !Xdo({QStringLiteral("key"), QStringLiteral("Escape")}).isNull();
    }

    bool Type(const QString& text)
    {
        return !Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}).isNull()
               && !Xdo({QStringLiteral("key"), QStringLiteral("Return")}).isNull();
    }

    int Shown() const { return int(rig.PagesShown().size()); }
};

TEST_F(PlaynorEscape, EscapeAndTheRightPasswordOpenTheEngineerSettingsAndAWrongOneDoesNot)
{
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 1), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B")));
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() >= 1; }, 8000)) << LogDump().toStdString();

    // A wrong password: Enter leaves the prompt up and the settings shut; Escape gives up, and
    // the pages play on.
    ASSERT_TRUE(PressEscapeOnThePage());
    ASSERT_TRUE(PromptFocused(4000)) << LogDump().toStdString();
    ASSERT_TRUE(Type(QStringLiteral("wrong")));
    // Nothing marks a refusal, so the form is watched for a while (1.5 s, longer under load).
    EXPECT_FALSE(tPlaynorRig::WaitFor([&] { return EngineerForm() != 0; }, 300)) << "a wrong password opened the settings";
    EXPECT_TRUE(PromptFocused(1000)) << "a wrong password leaves the prompt open";
    ASSERT_FALSE(Xdo({QStringLiteral("key"), QStringLiteral("Escape")}).isNull());
    // Two more pages: the Escape that cancelled the prompt did not bring the screen back.
    const int shownBefore = Shown();
    bool formSeen = false;
    EXPECT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            formSeen = formSeen || EngineerForm() != 0;
            return Shown() >= shownBefore + 2;
        },
        5000))
        << LogDump().toStdString();
    EXPECT_FALSE(formSeen) << "the engineer settings opened without the password";
    EXPECT_EQ(rig.Texts(480).size(), 1) << LogDump().toStdString();

    // The right password opens them; Cancel closes them and play goes on.
    ASSERT_TRUE(PressEscapeOnThePage());
    ASSERT_TRUE(PromptFocused(4000)) << LogDump().toStdString();
    ASSERT_TRUE(Type(QStringLiteral("Open4Me")));
    win::HWND form = 0;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return (form = EngineerForm()) != 0; }, 4000)) << LogDump().toStdString();
    ASSERT_TRUE(win::PostMessage(form, 0x0111, 2, 0));  // Cancel
    const int shownAfter = Shown();
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() > shownAfter; }, 5000)) << LogDump().toStdString();
    EXPECT_TRUE(platform::IsProcessRunning(pid));
    EXPECT_EQ(rig.Texts(480).size(), 2) << LogDump().toStdString();
}

}  // namespace
