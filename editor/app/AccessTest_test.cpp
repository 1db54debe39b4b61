// The access test: a fresh program folder gets its layout and keeps no probes, an unwritable
// registry root or folder is named once, probes never write through a link, and the real
// program ends with exit code 1 and the warning when an item fails.
#include "editor/app/AccessTest.h"

#include "platform/settings/Registry.h"
#include "testsupport/env/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A registry of its own for one test, restored afterwards.
class AccessRegistry {
public:
    AccessRegistry() : old_(qgetenv("VORLANE_REGISTRY")), folder_(testsupport::MakeTempFolder("reg"))
    {
        qputenv("VORLANE_REGISTRY", folder_.toUtf8());
    }
    ~AccessRegistry() { qputenv("VORLANE_REGISTRY", old_); }
    QString Folder() const { return folder_; }

private:
    QByteArray old_;
    QString folder_;
};

QStringList ProbesLeft(const QString& folder)
{
    QStringList left;
    QDirIterator it(folder, {"accesstest.dat"}, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    return left;
}

bool TestKeyLeft(platform::RootKey root)
{
    platform::Registry reg(root);
    return reg.OpenKeyReadOnly("\\Software\\Quenlow") && reg.ValueExists("TestKey");
}

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

const char* const kFolders[] = {"logs", "Variables", "Thumbnails", "Scripts", "Plugins",
                                "Media", "LargeImageCache", "Helpers", "Gfx", "VLN"};

}  // namespace

TEST(AccessTest, FreshProgramFolderGetsItsLayoutAndKeepsNoProbe)
{
    AccessRegistry registry;
    const QString folder = testsupport::MakeTempFolder("fresh") + '/';
    EXPECT_EQ(RunAccessTest(folder), "");
    for (const char* name : kFolders)
        EXPECT_TRUE(QDir(folder + name).exists()) << name;
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 10);
    for (const char* name : {"vorlane.ini", "variables.ini"}) {
        EXPECT_TRUE(QFile::exists(folder + name)) << name;
        EXPECT_EQ(QFileInfo(folder + name).size(), 0) << name;
    }
    EXPECT_EQ(ProbesLeft(folder), QStringList());
    EXPECT_FALSE(TestKeyLeft(platform::RootKey::HKEY_CURRENT_USER));
    EXPECT_FALSE(TestKeyLeft(platform::RootKey::HKEY_LOCAL_MACHINE));

    // An existing plug-in folder in another letter case is the one tested; settings keep their text.
    const QString second = testsupport::MakeTempFolder("existing") + '/';
    ASSERT_TRUE(QDir().mkpath(second + "vln"));
    QFile ini(second + "vorlane.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[settings]\nx=1\n");
    ini.close();
    EXPECT_EQ(RunAccessTest(second), "");
    EXPECT_FALSE(QDir(second + "VLN").exists());
    EXPECT_EQ(ReadText(second + "vorlane.ini"), "[settings]\nx=1\n");
}

TEST(AccessTest, UnwritableLocalMachineRootGivesExactlyItsOneLine)
{
    AccessRegistry registry;
    // A folder where the root's file belongs: the root can be read (empty) but never replaced.
    ASSERT_TRUE(QDir().mkpath(registry.Folder() + "/HKEY_LOCAL_MACHINE.reg"));
    const QString folder = testsupport::MakeTempFolder("hklm") + '/';
    EXPECT_EQ(RunAccessTest(folder), "Windows Registry: HKEY_LOCAL_MACHINE\\Software\\Quenlow\r\n");
    EXPECT_EQ(ProbesLeft(folder), QStringList());
    EXPECT_FALSE(TestKeyLeft(platform::RootKey::HKEY_CURRENT_USER));
}

TEST(AccessTest, FoldersAndFilesThatCannotBeWrittenAreNamed)
{
    AccessRegistry registry;
    const QString folder = testsupport::MakeTempFolder("blocked") + '/';
    // A file where a folder belongs, and a folder where a settings file belongs.
    QFile blocker(folder + "logs");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(QDir().mkpath(folder + "variables.ini"));
    EXPECT_EQ(RunAccessTest(folder), "Files in Directory: " + folder + "logs/accesstest.dat\r\n" +
                                         "File: " + folder + "variables.ini\r\n");
    EXPECT_EQ(ProbesLeft(folder), QStringList());
}

TEST(AccessTest, ProbeNeverWritesThroughALink)
{
    AccessRegistry registry;
    const QString folder = testsupport::MakeTempFolder("links") + '/';
    const QString outside = testsupport::MakeTempFolder("outside");
    QFile precious(outside + "/precious.txt");
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep me");
    precious.close();
    ASSERT_TRUE(QDir().mkpath(folder + "Media"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/precious.txt").constData(),
                        QFile::encodeName(folder + "accesstest.dat").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/planted.txt").constData(),
                        QFile::encodeName(folder + "Media/accesstest.dat").constData()), 0);

    EXPECT_EQ(RunAccessTest(folder), "");
    EXPECT_EQ(ReadText(outside + "/precious.txt"), "keep me") << "the link's target was truncated";
    EXPECT_FALSE(QFile::exists(outside + "/planted.txt")) << "a file was made through the link";
    EXPECT_FALSE(QFileInfo(folder + "accesstest.dat").isSymLink());
    EXPECT_FALSE(QFileInfo(folder + "Media/accesstest.dat").isSymLink());
    EXPECT_EQ(ProbesLeft(folder), QStringList());
}

TEST(AccessTest, WarningListsTheItemsBetweenItsSentences)
{
    EXPECT_EQ(AccessWarningText("File: /x/vorlane.ini\r\n"),
              "This program requires specific access rights. The following item(s) do not have full read/write "
              "access from this account:\r\n\r\nFile: /x/vorlane.ini\r\n\r\nPlease contact your system "
              "administrator and try again.");
}

TEST(AccessTest, ProgramEndsWithExitCodeOneAndTheWarning)
{
    const QString home = testsupport::MakeTempFolder("program");
    const QString reg = testsupport::MakeTempFolder("programreg");
    ASSERT_TRUE(QDir().mkpath(reg + "/HKEY_LOCAL_MACHINE.reg"));
    const QString boxes = home + "/boxes.txt";
    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VORLANE_HOME", home);
    env.insert("VORLANE_REGISTRY", reg);
    env.insert("VORLANE_MESSAGEBOX_FILE", boxes);
    env.insert("XDG_DATA_HOME", home + "/xdg");
    editor.setProcessEnvironment(env);
    editor.start(testsupport::BinFolder() + "/Ardentor", {});
    ASSERT_TRUE(editor.waitForStarted(10000));
    ASSERT_TRUE(editor.waitForFinished(30000));
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 1);
    const QString asked = ReadText(boxes);
    EXPECT_TRUE(asked.startsWith("Warning|This program requires specific access rights.")) << asked.toStdString();
    EXPECT_EQ(asked.count("Windows Registry: "), 1) << asked.toStdString();
    EXPECT_TRUE(asked.contains("HKEY_LOCAL_MACHINE\\Software\\Quenlow")) << asked.toStdString();
    EXPECT_EQ(ProbesLeft(home), QStringList());
}

// Page-only mode runs after the access test; with ids that are no numbers it ends at once and says
// nothing (whatever server answers on the editor's port, no page of it is opened); the exit code is
// 0 however the mode ends.
TEST(AccessTest, ProgramInPageOnlyModeRunsTheAccessTestFirst)
{
    const QString home = testsupport::MakeTempFolder("pageonly");
    const QString boxes = home + "/boxes.txt";
    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VORLANE_HOME", home);
    env.insert("VORLANE_REGISTRY", home + "/registry");
    env.insert("VORLANE_MESSAGEBOX_FILE", boxes);
    env.insert("XDG_DATA_HOME", home + "/xdg");
    editor.setProcessEnvironment(env);
    editor.start(testsupport::BinFolder() + "/Ardentor", {"EDITPAGE", "x", "y"});
    ASSERT_TRUE(editor.waitForFinished(30000));
    EXPECT_EQ(editor.exitCode(), 0);
    EXPECT_EQ(ReadText(boxes), "");
    EXPECT_TRUE(QDir(home + "/logs").exists()) << "the access test ran first";
}
