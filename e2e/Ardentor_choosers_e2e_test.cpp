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
};

// Each chooser opens where its files are looked for, never in the working folder: the helpers'
// chooser in the program's own helpers folder, else in the media folder; the plug-ins' in the
// media folder. A bare name typed into it is taken from there, and what was taken shows which of
// the two files of that name it was.
TEST_F(ChoosersE2E, TheImportVlnAndHelperChoosersOpenWhereTheirFilesLieNotInTheWorkingFolder)
{
    // Straight to the start screen, the Media panel floating as on a first start.
    ASSERT_TRUE(StraightToTheStartScreen());
    // A plug-in item as the demo stores one (the program's own Slide Show by its bare name).
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/vln")));
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/vln/Slidane.vln"), rig.home + QStringLiteral("/vln/Slidane.vln")));
    const int pageRow = MakeEmptyPage(QStringLiteral("LIST"), 0x303030, [](tVorlaneProduct& p) {
        p.AddItem(MediaItem(QStringLiteral("Slidane.vln"), QRect(200, 200, 400, 300), 1));
    });
    ASSERT_GT(pageRow, 0);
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
         [&] {
             EditFirstPageFromTheStartScreen(start);
             if (HasFatalFailure())
                 return;
             const QString mediaPanel = Window(QStringLiteral("^Media$"));
             ASSERT_FALSE(mediaPanel.isEmpty()) << "the Media panel does not float";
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
             vlnChooser = Window(QStringLiteral("^Please select a plugin VLN:$"));
             ASSERT_FALSE(vlnChooser.isEmpty()) << "the plug-in chooser did not show";
             WaitForStillScreen();
             SaveScreen(QStringLiteral("choosers_vln_chooser"));
             const QRect at = WindowRect(vlnChooser);
             ClickOnScreen(at.bottomLeft() + kImportVln);
         },
         [&] {
             const QRect at = WindowRect(vlnChooser);
             ClickOnScreen(at.bottomRight() + kVlnCancel);
             ASSERT_TRUE(Gone(QStringLiteral("^Please select a plugin VLN:$"))) << "the plug-in chooser did not close";
         },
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

}  // namespace
