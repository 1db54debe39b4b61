// The player's settings-only run ("SHOWCONFIG", as the editor's "Configure Player..." starts it)
// on a virtual X display, driven by real clicks and keys (xdotool through the X test extension):
// it shows the engineer settings and ends when they close, and never plays; what its dialogs save
// reaches the player started next. Skipped where Xvfb or xdotool is not installed.
#include "e2e/PlaynorXvfbFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <utility>

namespace {

using playnor_rig::tPlaynorRig;

// Within the settings form: the tab "Player Settings" from the form's top left corner and, on it,
// the button "Edit Variables...", which sits at the page's right edge, from its top right corner.
const QPoint kPlayerTab(185, 69);
const QPoint kEditVariables(-70, 428);
// Within the Local Variables Editor, from its top left corner: the first static variable's name
// cell and the button "Save".
const QPoint kFirstVariable(98, 163);
const QPoint kSaveVariables(385, 380);
const QString kSettingsTitle = QStringLiteral("Vorlane Settings");
const QString kEditorTitle = QStringLiteral("Local Variables Editor");

class PlaynorSettingsOnly : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    PlaynorSettingsOnly() : tPlaynorXvfbFixture(QSize(1024, 768)) {}

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        tPlaynorXvfbFixture::SetUp();
    }

    // The shown X windows whose title is exactly this.
    int WindowsTitled(const QString& title)
    {
        const QString found = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   u'^' + QRegularExpression::escape(title) + u'$'});
        return int(found.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
    }

    bool ClickAt(QPoint at)
    {
        return !Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}).isNull()
               && !Xdo({QStringLiteral("click"), QStringLiteral("1")}).isNull();
    }

    bool Key(const QString& key) { return !Xdo({QStringLiteral("key"), key}).isNull(); }
    bool Type(const QString& text) { return !Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}).isNull(); }

    // A project of one page and the settings-only run started on it: the settings form's place
    // on the screen, once it shows.
    void ShowTheSettingsForm(QRect& form)
    {
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
        ASSERT_GT(project, 0);
        ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
        ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
        pid = rig.Start({QStringLiteral("-SHOWCONFIG"), QStringLiteral("0")});
        ASSERT_NE(pid, 0);
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return WindowsTitled(kSettingsTitle) == 1; }, 20000)) << LogDump().toStdString();
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !(form = WindowPlace(kSettingsTitle)).isNull(); }, 5000));
    }

    // A project of one page, the settings-only run started on it, and "Player Settings" → "Edit
    // Variables..." clicked: the Local Variables Editor open over the settings form.
    void OpenTheLocalVariablesEditor()
    {
        // The form's own place: the tab "Player Settings" and its button "Edit Variables...".
        QRect form;
        ASSERT_NO_FATAL_FAILURE(ShowTheSettingsForm(form));
        ASSERT_TRUE(ClickAt(form.topLeft() + kPlayerTab));
        QThread::msleep(500);
        ASSERT_TRUE(ClickAt(QPoint(form.x() + form.width(), form.y()) + kEditVariables));
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return WindowsTitled(kEditorTitle) == 1; }, 10000))
            << "the Local Variables Editor did not open\n" << LogDump().toStdString();
    }

    qint64 pid = 0;
};

// "Player Settings" → "Edit Variables..." → Escape in the Local Variables Editor closes that
// editor only: the settings form stays, alone, and nothing of a playing player starts behind it
// (no engineer screen of a player, no script, no page, no control screen). Escape in the settings
// form then cancels it, and the run ends.
TEST_F(PlaynorSettingsOnly, EscapeInADialogOfTheSettingsCancelsThatDialogOnlyAndNothingPlays)
{
    OpenTheLocalVariablesEditor();
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return WindowsTitled(kEditorTitle) == 0; }, 5000)) << "Escape left the editor open";
    // A player that starts playing shows it within moments: its engineer screen, its script.
    QThread::msleep(2000);
    EXPECT_EQ(WindowsTitled(kSettingsTitle), 1) << "the settings form closed or a second one opened";
    EXPECT_EQ(WindowsTitled(QStringLiteral("Vorlane Control Screen")), 0);
    EXPECT_TRUE(platform::IsProcessRunning(pid));
    EXPECT_TRUE(rig.Texts(480).isEmpty()) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(970).isEmpty()) << LogDump().toStdString();
    EXPECT_TRUE(rig.PagesShown().isEmpty()) << LogDump().toStdString();

    // Escape in the settings form cancels it: the run ends, still without playing.
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    EXPECT_EQ(tPlaynorRig::WaitExit(pid, 10000), 0) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(970).isEmpty()) << LogDump().toStdString();
    EXPECT_TRUE(rig.PagesShown().isEmpty()) << LogDump().toStdString();
}


// "Player Settings" → "Edit Variables...": values typed with quotes or blanks at either end ("Hi"
// in quotes, "  x" after two blanks) are saved as the quoting rule writes them, and the player
// started next reads them as typed.
TEST_F(PlaynorSettingsOnly, VariablesTypedWithOuterQuotesAndBlanksReachThePlayerAsTyped)
{
    OpenTheLocalVariablesEditor();
    if (HasFatalFailure())
        return;
    QRect editor;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !(editor = WindowPlace(kEditorTitle)).isNull(); }, 5000));
    QThread::msleep(500);
    // The first row's name, then its value (Tab goes on to it), then the row below.
    ASSERT_TRUE(ClickAt(editor.topLeft() + kFirstVariable));
    for (const auto& [name, value] : {std::pair{QStringLiteral("$$greet"), QStringLiteral("\"Hi\"")},
                                      std::pair{QStringLiteral("$$pad"), QStringLiteral("  x")}}) {
        ASSERT_TRUE(Key(QStringLiteral("F2")));
        ASSERT_TRUE(Type(name));
        ASSERT_TRUE(Key(QStringLiteral("Tab")));
        ASSERT_TRUE(Type(value));
        ASSERT_TRUE(Key(QStringLiteral("Return")));
        ASSERT_TRUE(Key(QStringLiteral("Down")));
        ASSERT_TRUE(Key(QStringLiteral("Left")));
    }
    ASSERT_TRUE(ClickAt(editor.topLeft() + kSaveVariables));
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return WindowsTitled(kEditorTitle) == 0; }, 5000)) << "Save left the editor open";
    QFile file(rig.home + QStringLiteral("/variables.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_EQ(saved, QByteArray("[static]\r\n$$greet=\"\"Hi\"\"\r\n$$pad=\"  x\"\r\n"));
    // Escape cancels the settings form (the variables are saved already) and the run ends.
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    EXPECT_EQ(tPlaynorRig::WaitExit(pid, 10000), 0) << LogDump().toStdString();

    const qint64 player = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player, 0);
    const win::HWND control = tPlaynorRig::ControlOf(player);
    ASSERT_NE(control, 0u) << LogDump().toStdString();
    // Each variable asked on its own: the player substitutes it in a text of nothing else.
    const struct {
        const char* name;
        const char* value;
    } variables[] = {{"$$greet", "\"Hi\""}, {"$$pad", "  x"}};
    for (const auto& v : variables) {
        QString answer;
        EXPECT_TRUE(tPlaynorRig::WaitFor(
            [&] { return (answer = playnor_rig::AskAtom(control, 1, QString::fromLatin1(v.name))) == QString::fromLatin1(v.value); },
            20000, 100))
            << v.name << " reads as [" << answer.toStdString() << "]";
    }
}

}  // namespace

namespace {

// "Project Settings" → "Screens and Pages" → "On Startup:" set to "Run and Loop Script:" → its
// browse button: the script selector opens over the settings form, which stays shown beneath it
// (its branded header, above the centred selector, still on the screen).
TEST_F(PlaynorSettingsOnly, TheSettingsFormStaysShownBeneathItsScriptSelector)
{
    QRect form;
    ASSERT_NO_FATAL_FAILURE(ShowTheSettingsForm(form));
    // From the form's corner: the tab, the inner tab, the mode's list, its browse button.
    const struct {
        QPoint at;
        const char* keys;
    } steps[] = {{QPoint(300, 69), nullptr}, {QPoint(195, 129), nullptr}, {QPoint(376, 158), "Down Down Return"},
                 {QPoint(571, 183), nullptr}};
    for (const auto& step : steps) {
        QThread::msleep(700);
        ASSERT_TRUE(ClickAt(form.topLeft() + step.at));
        if (step.keys) {
            QThread::msleep(700);
            for (const QString& key : QString::fromLatin1(step.keys).split(u' '))
                ASSERT_TRUE(Key(key));
        }
    }
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return WindowsTitled(QStringLiteral("Script Selector")) == 1; }, 10000))
        << "the script selector did not open\n" << LogDump().toStdString();
    QThread::msleep(1500);
    EXPECT_EQ(WindowsTitled(kSettingsTitle), 1) << "the settings form was hidden";
    const QImage screen = display.Screen();
    screen.save(testsupport::BinFolder() + QStringLiteral("/../screenshots/settingsonly_script_selector.png"));
    // The header's dark red at the form's top left, where the selector does not reach.
    const QRgb header = screen.pixel(form.topLeft() + QPoint(10, 10));
    EXPECT_TRUE(qRed(header) > 90 && qGreen(header) < 50 && qBlue(header) < 50) << std::hex << header;
    // The selector's Cancel, then the form's: the run ends.
    ASSERT_TRUE(Key(QStringLiteral("Escape")));
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return WindowsTitled(QStringLiteral("Script Selector")) == 0; }, 5000));
    EXPECT_EQ(WindowsTitled(kSettingsTitle), 1);
}

}  // namespace
