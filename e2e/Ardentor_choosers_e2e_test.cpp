// The editor's file choosers on a real X display, reached as a person reaches them: "Import VLN..."
// of the plug-in chooser (the Media panel's "Change VLN..." of a plug-in item in the designer) and
// "Add..." of the project editor's helpers ("Edit..." on the start screen). Ardentor is started
// without arguments from a working folder that is not its program folder and that holds a decoy of
// the very name typed into each chooser: the file taken shows where the chooser opened. Skipped
// without Xvfb or xdotool, or when port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/records/VorlaneProject.h"
#include "core/model/testdata/DisplayItems.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

using playnor_rig::tPlaynorRig;

class ChoosersE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    void TearDown() override
    {
        // The decoys are the test's own: nothing else may appear in the working folder.
        QStringList made = rig.MadeInWorkingFolder();
        made.sort();
        EXPECT_EQ(made, Decoys());
        for (const QString& decoy : Decoys())
            QFile::remove(rig.workingFolder + u'/' + decoy);
        tArdentorXvfbFixture::TearDown();
    }
    static QStringList Decoys()
    {
        return {QStringLiteral("mediahelper"), QStringLiteral("probe.vln"), QStringLiteral("probehelper")};
    }

    // Places from the corners of the windows, as a person finds them.
    // The project editor's "Helper Configuration" tab and its "Add...", OK.
    static constexpr QPoint kHelpersTab{449, 72};
    static constexpr QPoint kAddHelper{50, 445};
    static constexpr QPoint kProjectOk{484, 479};
    // The Media panel's "Change VLN..." for a plug-in item, from its top-right corner.
    static constexpr QPoint kChangeVln{-52, 127};
    // The plug-in chooser's "Import VLN..." and "Cancel", from its bottom-left and bottom-right.
    static constexpr QPoint kImportVln{60, -20};
    static constexpr QPoint kVlnCancel{-50, -20};

    // A plug-in item as the demo stores one (the program's own Slide Show by its bare name) on the
    // first page of a project.
    void MakePluginItemPage()
    {
        ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/vln")));
        ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/vln/Slidane.vln"),
                                rig.home + QStringLiteral("/vln/Slidane.vln")));
        const int pageRow = MakeEmptyPage(QStringLiteral("LIST"), 0x303030, [](tVorlaneProduct& p) {
            p.AddItem(MediaItem(QStringLiteral("Slidane.vln"), QRect(200, 200, 400, 300), 1));
        });
        ASSERT_GT(pageRow, 0);
    }
    // From the start screen: the first page edited, its plug-in item selected, the Media panel's
    // "Change VLN...", then "Import VLN...". The plug-in chooser's window id.
    QString OpenImportVln(const QRect& start)
    {
        EditFirstPageFromTheStartScreen(start);
        if (HasFatalFailure())
            return {};
        const QString mediaPanel = Window(QStringLiteral("^Media$"));
        EXPECT_FALSE(mediaPanel.isEmpty()) << "the Media panel does not float";
        if (mediaPanel.isEmpty())
            return {};
        ClickOnScreen(page + QPoint(400, 350));
        SaveScreen(QStringLiteral("choosers_plugin_item"));
        const QRect panel = WindowRect(mediaPanel);
        SCOPED_TRACE(QStringLiteral("the Media panel at %1,%2 %3x%4")
                         .arg(panel.x())
                         .arg(panel.y())
                         .arg(panel.width())
                         .arg(panel.height())
                         .toStdString());
        ClickOnScreen(panel.topLeft() + QPoint(panel.width(), 0) + kChangeVln);
        const QString chooser = Window(QStringLiteral("^Please select a plugin VLN:$"));
        EXPECT_FALSE(chooser.isEmpty()) << "the plug-in chooser did not show";
        if (chooser.isEmpty())
            return {};
        WaitForStillScreen();
        SaveScreen(QStringLiteral("choosers_vln_chooser"));
        ClickOnScreen(WindowRect(chooser).bottomLeft() + kImportVln);
        return chooser;
    }
    void CloseVlnChooser(const QString& chooser)
    {
        ClickOnScreen(WindowRect(chooser).bottomRight() + kVlnCancel);
        ASSERT_TRUE(Gone(QStringLiteral("^Please select a plugin VLN:$"))) << "the plug-in chooser did not close";
    }
};

// Each chooser opens where its files are looked for, never in the working folder: the helpers'
// chooser in the program's own helpers folder, else in the media folder; the plug-ins' in the
// media folder. A bare name typed into it is taken from there, and what was taken shows which of
// the two files of that name it was.
TEST_F(ChoosersE2E, TheImportVlnAndHelperChoosersOpenWhereTheirFilesLieNotInTheWorkingFolder)
{
    // Straight to the start screen, the Media panel floating as on a first start.
    ASSERT_TRUE(StraightToTheStartScreen());
    MakePluginItemPage();
    if (HasFatalFailure())
        return;
    // The project keeps helpers of its own, apart from the program's.
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/ownhelpers")));
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/helpers")));
    {
        tVorlaneProject stored(rig.session.get());
        rig.session->UnregisterObject(&stored);
        ASSERT_TRUE(stored.Load(project));
        stored.helpers = QStringLiteral("ownhelpers\\");
        ASSERT_TRUE(stored.Save());
    }
    // The files to take, where each chooser must open, and a decoy of each name in the working
    // folder.
    const QByteArray plugin = playnor_rig::ReadWholeFile(testsupport::TestPluginFolder() + QStringLiteral("/TestPluginWidget.vln"));
    ASSERT_FALSE(plugin.isEmpty());
    ASSERT_TRUE(playnor_rig::WriteWholeFile(media + QStringLiteral("probe.vln"), plugin));
    // Helpers are programs: the copy taken stays one, and the helpers' list shows it.
    const auto helper = [](const QString& path, const QByteArray& bytes) {
        return playnor_rig::WriteWholeFile(path, bytes) &&
               QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    };
    ASSERT_TRUE(helper(rig.home + QStringLiteral("/helpers/probehelper"), "the program's helper"));
    ASSERT_TRUE(helper(media + QStringLiteral("mediahelper"), "the media folder's helper"));
    for (const QString& decoy : Decoys())
        ASSERT_TRUE(helper(rig.workingFolder + u'/' + decoy, "decoy in the working folder"));

    QRect start;
    StartAtTheStartScreen(start);
    if (HasFatalFailure())
        return;

    struct Chooser {
        const char* title;        // the file dialog's title
        const char* typed;        // a bare name, found where the dialog opened
        QString taken;            // where the file taken lands
        QByteArray expected;      // the bytes of the file where the chooser must open
        std::function<void()> open;  // the clicks that open it
        std::function<void()> leave;  // the clicks back to the start screen
        const char* shot;
    };
    QPoint projectAt;
    QString vlnChooser;
    // The project's "Edit...", its helpers' tab and "Add..."; and OK.
    const auto openHelpers = [&] {
        ClickOnScreen(StartScreenProject(start));
        ClickOnScreen(StartScreenCommand(start, 3, 0));
        const QString projectEditor = Window(QStringLiteral("Project Editor"));
        ASSERT_FALSE(projectEditor.isEmpty()) << "the project editor did not show";
        projectAt = WindowAt(projectEditor);
        ClickOnScreen(projectAt + kHelpersTab);
        ClickOnScreen(projectAt + kAddHelper);
    };
    const auto closeHelpers = [&] {
        ClickOnScreen(projectAt + kProjectOk);
        ASSERT_TRUE(Gone(QStringLiteral("Project Editor"))) << "OK did not close the project editor";
    };
    const Chooser choosers[] = {
        // The program's own helpers first.
        {"^Select a helper$", "probehelper", rig.home + QStringLiteral("/ownhelpers/probehelper"), "the program's helper",
         openHelpers, closeHelpers, "choosers_helper"},
        // Without them, the project's media folder.
        {"^Select a helper$", "mediahelper", rig.home + QStringLiteral("/ownhelpers/mediahelper"), "the media folder's helper",
         [&] {
             ASSERT_TRUE(QDir(rig.home + QStringLiteral("/helpers")).removeRecursively());
             openHelpers();
         },
         closeHelpers, "choosers_helper_media"},
        // Plug-ins to import come from the project's media folder: the plug-in item selected on the
        // page, the Media panel's "Change VLN...", then "Import VLN...".
        {"^Please select an VLN to import$", "probe.vln", rig.home + QStringLiteral("/vln/probe.vln"), plugin,
         [&] { vlnChooser = OpenImportVln(start); },
         [&] { CloseVlnChooser(vlnChooser); },
         "choosers_import_vln"},
    };
    for (const Chooser& c : choosers) {
        SCOPED_TRACE(c.title);
        c.open();
        if (HasFatalFailure())
            return;
        const QString title = QString::fromLatin1(c.title);
        ASSERT_FALSE(Window(title).isEmpty()) << "the chooser did not show";
        WaitForStillScreen();
        SaveScreen(QLatin1String(c.shot));
        Type(QString::fromLatin1(c.typed));
        Keys({QStringLiteral("Return")});
        ASSERT_TRUE(Gone(title)) << "the chooser did not find " << c.typed << " where it opened";
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return QFileInfo(c.taken).isFile(); }, 10000, 100)) << "nothing was taken";
        EXPECT_EQ(playnor_rig::ReadWholeFile(c.taken), c.expected) << "taken from elsewhere than where the chooser must open";
        if (title.contains(QLatin1String("helper"))) {
            EXPECT_TRUE(QFileInfo(c.taken).isExecutable()) << "the helper taken is no longer a program";
        }
        SaveScreen(QLatin1String(c.shot) + QStringLiteral("_taken"));
        c.leave();
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(EditorMessages(), QString());
}

// "Import VLN..." with files that are no plug-ins for this computer among those chosen: a pipe
// named like a plug-in is refused at once (the editor reads it without waiting, never holding its
// window), as is a zip archive named ".vln"; the user is told which were left out and why, the
// editor's log keeps it, and the plug-in among them is imported. The chooser answers on.
TEST_F(ChoosersE2E, ImportVlnRefusesAPipeAndAFileThatIsNoPluginAndSaysWhy)
{
    ASSERT_TRUE(StraightToTheStartScreen());
    MakePluginItemPage();
    if (HasFatalFailure())
        return;
    for (const QString& decoy : Decoys())
        ASSERT_TRUE(playnor_rig::WriteWholeFile(rig.workingFolder + u'/' + decoy, "decoy in the working folder"));
    const QByteArray plugin = playnor_rig::ReadWholeFile(testsupport::TestPluginFolder() + QStringLiteral("/TestPluginWidget.vln"));
    ASSERT_FALSE(plugin.isEmpty());
    ASSERT_TRUE(playnor_rig::WriteWholeFile(media + QStringLiteral("probe.vln"), plugin));
    ASSERT_EQ(::mkfifo(QFile::encodeName(media + QStringLiteral("pipe.vln")).constData(), 0600), 0);
    ASSERT_TRUE(playnor_rig::WriteWholeFile(media + QStringLiteral("archive.vln"),
                                            QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + QByteArray(500, 'z')));

    QRect start;
    StartAtTheStartScreen(start);
    if (HasFatalFailure())
        return;
    const QString chooser = OpenImportVln(start);
    if (HasFatalFailure() || chooser.isEmpty())
        return;
    const QString title = QStringLiteral("^Please select an VLN to import$");
    // Each round: the names typed into the file chooser, and the box that must follow.
    const struct {
        const char* typed;
        const char* refused;
    } rounds[] = {
        {"pipe.vln", "pipe.vln: not a plug-in for this computer: not a regular file: a pipe"},
        {"\"archive.vln\" \"probe.vln\"", "archive.vln: not a plug-in for this computer: not a shared library (no ELF header)"},
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(rounds[round].typed);
        if (round > 0)
            ClickOnScreen(WindowRect(chooser).bottomLeft() + kImportVln);
        ASSERT_FALSE(Window(title).isEmpty()) << "the chooser did not show";
        WaitForStillScreen();
        Type(QString::fromLatin1(rounds[round].typed));
        Keys({QStringLiteral("Return")});
        ASSERT_TRUE(Gone(title)) << "the chooser did not take the files";
        // The box that tells the user (answered by its default button here), and the log that keeps it.
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return EditorMessages().count(u'\n') > round; }, 20000, 100))
            << "the editor told nothing (it may be held by the pipe)";
        const QString told = EditorMessages().split(u'\n')[round];
        EXPECT_EQ(told, QStringLiteral("Import VLN|This file was not imported:  ") + media + QLatin1String(rounds[round].refused));
        const QString log = QString::fromUtf8(playnor_rig::ReadWholeFile(rig.home + QStringLiteral("/logs/Ardentor.log")));
        EXPECT_TRUE(log.contains(media + QLatin1String(rounds[round].refused))) << log.toStdString();
    }
    EXPECT_EQ(playnor_rig::ReadWholeFile(rig.home + QStringLiteral("/vln/probe.vln")), plugin);
    EXPECT_FALSE(QFileInfo::exists(rig.home + QStringLiteral("/vln/pipe.vln")));
    EXPECT_FALSE(QFileInfo::exists(rig.home + QStringLiteral("/vln/archive.vln")));
    SaveScreen(QStringLiteral("choosers_import_refused"));
    // The editor answers on: the chooser closes at its Cancel.
    CloseVlnChooser(chooser);
}

}  // namespace
