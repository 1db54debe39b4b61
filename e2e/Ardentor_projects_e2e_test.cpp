// The editor's project commands on a real X display, as a person meets them from the start screen:
// a project added and cancelled leaves nothing behind; the project settings' choosers open where
// the named picture or folder lies; the page list's "Import Media..." opens in the media folder;
// a feed helper that the page list started and that ended is not left a zombie; the helpers'
// descriptions read clearly. Ardentor is started without arguments from a working folder that is
// not its program folder, on a project stored as the demo stores it. Skipped without Xvfb or
// xdotool, or when port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/records/VorlaneProject.h"
#include "testsupport/screen/Contrast.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <signal.h>

namespace {

using playnor_rig::tPlaynorRig;

class ProjectsE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    void SetUp() override
    {
        tArdentorXvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Straight to the start screen; the designer is not visited.
        ASSERT_TRUE(StraightToTheStartScreen());
    }
    void TearDown() override
    {
        // What a failure left behind, found while the editor is still their parent.
        const QList<qint64> left = Feedorns();
        tArdentorXvfbFixture::TearDown();
        for (const qint64 pid : left)
            ::kill(pid_t(pid), SIGKILL);
    }

    // Ardentor as a person starts it, and its start screen once it has listed the projects.
    void StartEditorAtTheStartScreen() { StartAtTheStartScreen(start); }
    // The start screen's command buttons: column and row of its two rows.
    QPoint Command(int column, int row) const { return StartScreenCommand(start, column, row); }
    void SelectTheProject() { ClickOnScreen(StartScreenProject(start)); }
    // "Pages..." with the project selected: the page list's place, once it stands still.
    void OpenThePageList(QRect& listAt)
    {
        ClickOnScreen(Command(0, 0));
        const QString list = Window(QStringLiteral("Page Selector"));
        ASSERT_FALSE(list.isEmpty()) << "the page list did not show";
        WaitForStillScreen();
        listAt = WindowRect(list);
    }
    // A button of the page list's bottom bar, x pixels from its left edge.
    static QPoint PageListBar(const QRect& list, int x) { return QPoint(list.left() + x, list.top() + list.height() - 20); }
    // A file chooser titled as the pattern says: once it shows and stands still, a name relative to
    // the folder it opened in is typed and Return pressed; the chooser then goes only if it found
    // the name where it opened.
    void ChooseByARelativeName(const QString& title, const QString& typed, const QString& shot)
    {
        ASSERT_FALSE(Window(title).isEmpty()) << "the chooser " << title.toStdString() << " did not show";
        WaitForStillScreen();
        SaveScreen(shot);
        Type(typed);
        Keys({QStringLiteral("Return")});
        ASSERT_TRUE(Gone(title)) << "the chooser did not find " << typed.toStdString() << " where it opened";
    }
    // A project of one page whose helpers folder holds the feed helper, as the demo places it; the
    // editor at its start screen with that project selected.
    void StartOnAProjectWithItsFeedHelper()
    {
        ASSERT_GT(MakeEmptyPage(QStringLiteral("LIST"), 0x303030), 0);
        ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/helpers")));
        ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")));
        StartEditorAtTheStartScreen();
        if (HasFatalFailure())
            return;
        SelectTheProject();
    }

    // Every file and folder below the program folder, relative to it.
    QStringList ProgramFolderEntries() const
    {
        QStringList found;
        QDirIterator it(rig.home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(rig.home).relativeFilePath(it.next());
        found.sort();
        return found;
    }
    QStringList ProjectRows()
    {
        QStringList rows;
        auto r = rig.session->GetSQLSession()->Query(QStringLiteral("select id,name,guid from projects order by id"));
        for (qint64 row = 0; r && row < r->RowCount(); ++row) {
            r->SetRow(row);
            rows << r->FieldByIndex(0) + u' ' + r->FieldByIndex(1) + u' ' + r->FieldByIndex(2);
        }
        return rows;
    }
    QString ProjectField(const QString& field)
    {
        auto r = rig.session->GetSQLSession()->Query(QStringLiteral("select ") + field +
                                                     QStringLiteral(" from projects where id=") + QString::number(project));
        if (!r || r->RowCount() < 1)
            return QStringLiteral("<no row>");
        r->SetRow(0);
        return r->FieldByIndex(0);
    }
    // The feed helpers running from the project's helpers folder, and their state letters.
    QMap<qint64, QString> FeedornStates() const
    {
        QMap<qint64, QString> found;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            if (!line.contains("(Feedorn)"))
                continue;
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            // Its parent (the fourth field of the line) is the editor under test.
            if (fields.size() > 1 && fields[1].toLongLong() == editor.processId())
                found[pid] = QString::fromLatin1(fields[0]);
        }
        return found;
    }
    QList<qint64> Feedorns() const { return FeedornStates().keys(); }

    // Places in the project editor, from its corner: its tabs, the "..." of the out-of-order and
    // the still-there pictures and of the media root, OK and Cancel.
    static constexpr QPoint kFoldersTab{181, 72};
    static constexpr QPoint kScreensTab{306, 72};
    static constexpr QPoint kHelpersTab{449, 72};
    // The first helper's second line, past its icon.
    static constexpr QPoint kHelperDescription{60, 112};
    static constexpr QPoint kOutOfOrderDots{585, 132};
    static constexpr QPoint kStillThereDots{585, 217};
    static constexpr QPoint kMediaRootDots{499, 104};
    static constexpr QPoint kOk{484, 479};
    static constexpr QPoint kCancel{570, 479};
    // The page list's "Import Media..." and "Project Settings...", from its left edge; "Close",
    // from its right edge.
    static constexpr int kImportMedia = 457;
    static constexpr int kProjectSettings = 564;
    static constexpr int kPageListClose = 49;
    // The middle of the first row of commands, and the step to the second.
    QRect start;  // the start screen's place
};

// Add..., looked through and cancelled: no project row, and nothing new in the program folder (no
// folder named after the project's guid, no play-length cache in its scripts folder).
TEST_F(ProjectsE2E, ACancelledNewProjectLeavesNothingBehind)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("LIST"), 0x303030);
    ASSERT_GT(pageRow, 0);
    StartEditorAtTheStartScreen();
    if (HasFatalFailure())
        return;
    const QStringList rows = ProjectRows();
    const QStringList entries = ProgramFolderEntries();
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        ClickOnScreen(Command(0, 1));  // Add...
        const QString dialog = Window(QStringLiteral("Project Editor"));
        ASSERT_FALSE(dialog.isEmpty()) << "the project editor did not show";
        const QPoint at = WindowAt(dialog);
        ClickOnScreen(at + kFoldersTab);
        SaveScreen(QStringLiteral("projects_add_folders"));
        ClickOnScreen(at + kCancel);
        ASSERT_TRUE(Gone(QStringLiteral("Project Editor"))) << "Cancel did not close the project editor";
        WaitForStillScreen();
        EXPECT_EQ(ProjectRows(), rows);
        EXPECT_EQ(ProgramFolderEntries(), entries);
    }
    ASSERT_EQ(editor.state(), QProcess::Running) << "the editor ended";
}

// The project settings' "..." of a picture opens where the player finds the named picture: a name
// stored relative lies in the media folder, itself stored relative; with none, the media folder.
// The Media Root's "..." opens at the media folder. A name typed in the chooser is taken from
// there, so a chooser that opened anywhere else finds nothing.
TEST_F(ProjectsE2E, TheProjectSettingsChoosersOpenWhereTheNamedPictureOrFolderLies)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("LIST"), 0x303030);
    ASSERT_GT(pageRow, 0);
    {
        tVorlaneProject stored(rig.session.get());
        rig.session->UnregisterObject(&stored);
        ASSERT_TRUE(stored.Load(project));
        stored.ooostr = QStringLiteral("pics\\ooo.jpg");
        stored.stilltherestr.clear();
        ASSERT_TRUE(stored.Save());
    }
    ASSERT_TRUE(QDir().mkpath(media + QStringLiteral("pics")));
    for (const QString& name : {QStringLiteral("pics/ooo.jpg"), QStringLiteral("pics/new.png"), QStringLiteral("fresh.png")}) {
        QFile file(media + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
    }
    StartEditorAtTheStartScreen();
    if (HasFatalFailure())
        return;
    SelectTheProject();
    ClickOnScreen(Command(3, 0));  // Edit
    QString dialog = Window(QStringLiteral("Project Editor"));
    ASSERT_FALSE(dialog.isEmpty()) << "the project editor did not show";
    QPoint at = WindowAt(dialog);
    ClickOnScreen(at + kScreensTab);
    const struct {
        QPoint dots;
        const char* typed;
    } choices[] = {
        {kOutOfOrderDots, "new.png"},   // beside the stored pics\ooo.jpg
        {kStillThereDots, "fresh.png"},  // nothing stored: the media folder
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.typed);
        ClickOnScreen(at + c.dots);
        ChooseByARelativeName(QStringLiteral("^Open$"), QString::fromLatin1(c.typed), QStringLiteral("projects_picture_chooser"));
        if (HasFatalFailure())
            return;
    }
    ClickOnScreen(at + kOk);
    ASSERT_TRUE(Gone(QStringLiteral("Project Editor"))) << "OK did not close the project editor";
    const auto canonical = [](const QString& path) { return QFileInfo(path).canonicalFilePath(); };
    EXPECT_EQ(canonical(ProjectField(QStringLiteral("ooostr"))), canonical(media + QStringLiteral("pics/new.png")));
    EXPECT_EQ(canonical(ProjectField(QStringLiteral("stilltherestr"))), canonical(media + QStringLiteral("fresh.png")));

    // The media root's folder chooser, at the media folder: "pics" is the folder below it.
    SelectTheProject();
    ClickOnScreen(Command(3, 0));
    dialog = Window(QStringLiteral("Project Editor"));
    ASSERT_FALSE(dialog.isEmpty()) << "the project editor did not show again";
    at = WindowAt(dialog);
    ClickOnScreen(at + kFoldersTab);
    ClickOnScreen(at + kMediaRootDots);
    ChooseByARelativeName(QStringLiteral("Please select a folder for the media root"), QStringLiteral("pics"),
                          QStringLiteral("projects_folder_chooser"));
    if (HasFatalFailure())
        return;
    ClickOnScreen(at + kOk);
    ASSERT_TRUE(Gone(QStringLiteral("Project Editor")));
    EXPECT_EQ(canonical(ProjectField(QStringLiteral("media"))), canonical(media + QStringLiteral("pics")));
    EXPECT_TRUE(ProjectField(QStringLiteral("media")).endsWith(u'/'));
}

// The page list's "Import Media..." opens in the project's media folder: a file named there by a
// path relative to it is imported.
TEST_F(ProjectsE2E, ImportMediaOpensInTheMediaFolder)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("LIST"), 0x303030);
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(QDir().mkpath(media + QStringLiteral("incoming")));
    {
        QFile file(media + QStringLiteral("incoming/clip.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
    }
    StartEditorAtTheStartScreen();
    if (HasFatalFailure())
        return;
    SelectTheProject();
    QRect listAt;
    OpenThePageList(listAt);
    if (HasFatalFailure())
        return;
    ClickOnScreen(PageListBar(listAt, kImportMedia));
    ChooseByARelativeName(QStringLiteral("Please select the files you wish to import"), QStringLiteral("incoming/clip.png"),
                          QStringLiteral("projects_import_chooser"));
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return QFileInfo(media + QStringLiteral("clip.png")).isFile(); }, 10000, 100));
    EXPECT_EQ(EditorMessages(), QString());
    ClickOnScreen(PageListBar(listAt, listAt.width() - kPageListClose));
    ASSERT_TRUE(Gone(QStringLiteral("Page Selector"))) << "the page list did not close";
}

// The page list starts the project's feed helper and asks it to quit when the project settings
// open; the helper that ended is reaped at once, not left a zombie of the editor until it ends.
TEST_F(ProjectsE2E, AFeedHelperThatEndedIsNotLeftAZombie)
{
    StartOnAProjectWithItsFeedHelper();
    if (HasFatalFailure())
        return;
    QRect listAt;
    OpenThePageList(listAt);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return FeedornStates().values() == QStringList{QStringLiteral("S")} ||
                                                  FeedornStates().values() == QStringList{QStringLiteral("R")}; },
                                     20000, 100))
        << "the page list started no feed helper";
    const QList<qint64> started = Feedorns();
    ClickOnScreen(PageListBar(listAt, kProjectSettings));
    const QString dialog = Window(QStringLiteral("Project Editor"));
    ASSERT_FALSE(dialog.isEmpty()) << "the project settings did not show";
    // Asked to quit, the helper ends, and nothing of it stays.
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(started.first())); }, 20000, 100))
        << "the helper stays as " << FeedornStates().value(started.first()).toStdString();
    ClickOnScreen(WindowAt(dialog) + kCancel);
    ASSERT_TRUE(Gone(QStringLiteral("Project Editor")));
    ClickOnScreen(PageListBar(listAt, listAt.width() - kPageListClose));
    ASSERT_TRUE(Gone(QStringLiteral("Page Selector"))) << "the page list did not close";
    ASSERT_EQ(editor.state(), QProcess::Running) << "the editor ended";
}

// Project Settings → Helper Configuration lists the project's feed helper with its description
// below its title: measured on the screen against the list's ground, it reads as ordinary text
// must (4.5:1 and more).
TEST_F(ProjectsE2E, TheHelpersDescriptionReadsClearly)
{
    StartOnAProjectWithItsFeedHelper();
    if (HasFatalFailure())
        return;
    ClickOnScreen(Command(3, 0));  // Edit
    const QString dialog = Window(QStringLiteral("Project Editor"));
    ASSERT_FALSE(dialog.isEmpty()) << "the project editor did not show";
    const QPoint at = WindowAt(dialog);
    ClickOnScreen(at + kHelpersTab);
    const QImage shot = SaveScreen(QStringLiteral("projects_helpers"));
    // The description's line of the first entry, right of the icon, and the list's ground beside
    // the entry's title line, where nothing is drawn.
    const QImage line = shot.copy(QRect(at + kHelperDescription, QSize(320, 16)));
    QImage ground(line.size(), QImage::Format_RGB32);
    ground.fill(shot.pixel(at + kHelperDescription + QPoint(320, -8)));
    const testsupport::tTextContrast measured = testsupport::MeasureTextContrast(line, ground);
    EXPECT_GT(measured.pixels, 100) << "no description drawn";
    EXPECT_GE(measured.ratio, 4.5) << measured.text.name().toStdString() << " on " << measured.ground.name().toStdString();
    ClickOnScreen(at + kCancel);
    ASSERT_TRUE(Gone(QStringLiteral("Project Editor")));
}

}  // namespace
