// Registering the two file types: the registry keys, this desktop's mime package, icon and
// desktop entry, and telling the desktop exactly when something changed.
#include "editor/library/FileAssociations.h"

#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// Each test gets its own data folder through XDG_DATA_HOME and counts notifications instead of
// rebuilding the desktop's databases. The registry keys are not reset here, so a test that needs a
// particular earlier value sets it with SetDefault.
class FileAssociationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_ = testsupport::MakeTempFolder("xdgdata");
        qputenv("XDG_DATA_HOME", data_.toUtf8());
        SetFileAssociationNotifier([this] { ++notified_; });
    }
    void TearDown() override
    {
        // The notifier holds a pointer to this fixture, which is destroyed after the test, so it
        // has to be taken out here.
        SetFileAssociationNotifier(nullptr);
        qunsetenv("XDG_DATA_HOME");
    }
    static QString Default(const QString& key)
    {
        // Opening read-only keeps the question from creating the key, and the fallback text tells
        // a missing key from an empty value.
        platform::Registry reg(platform::RootKey::HKEY_CLASSES_ROOT);
        return reg.OpenKeyReadOnly(u'\\' + key) ? reg.ReadString(QString()) : QStringLiteral("<no key>");
    }
    static void SetDefault(const QString& key, const QString& value)
    {
        platform::Registry reg(platform::RootKey::HKEY_CLASSES_ROOT);
        // true creates the key when it is absent. A failure here ends only this helper, not the
        // calling test.
        ASSERT_TRUE(reg.OpenKey(u'\\' + key, true));
        reg.WriteString(QString(), value);
    }
    static QByteArray ReadAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QString data_;
    int notified_ = 0;
};

}  // namespace

TEST_F(FileAssociationsTest, WritesBothTypesAndNotifiesOnlyOnChange)
{
    RegisterFileAssociations();
    // Registry keys and files were all new, yet they are gathered into one flag and told once.
    EXPECT_EQ(notified_, 1);
    EXPECT_EQ(Default(".vln"), "vorlane.mediafile");
    EXPECT_EQ(Default("vorlane.mediafile"), "Vorlane Media Plugin File");
    EXPECT_EQ(Default("vorlane.mediafile\\DefaultIcon"), "%1");
    EXPECT_EQ(Default(".vls"), "vorlane.scriptfile");
    EXPECT_EQ(Default("vorlane.scriptfile"), "Vorlane Scripting File");
    EXPECT_EQ(Default("vorlane.scriptfile\\DefaultIcon"), "\"" + platform::ExeFolder() + "Quillory\"");

    const QByteArray mime = ReadAll(data_ + "/mime/packages/vorlane.xml");
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.vln\"/>")) << mime.constData();
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.vls\"/>"));
    EXPECT_TRUE(mime.contains("<comment>Vorlane Scripting File</comment>"));
    const QByteArray desktop = ReadAll(data_ + "/applications/vorlane-scriptfile.desktop");
    EXPECT_TRUE(desktop.contains("MimeType=application/x-vorlane-scriptfile;\n")) << desktop.constData();
    EXPECT_TRUE(desktop.contains("TryExec=" + (platform::ExeFolder() + "Quillory").toUtf8() + "\n"));
    // The program is quoted in Exec but stands bare in TryExec.
    EXPECT_TRUE(desktop.contains("Exec=\"" + (platform::ExeFolder() + "Quillory").toUtf8() + "\" %f\n"));

    struct Case {
        const char* name;
        QString vln, vls;  // what the extensions point to before the call; empty: left as they are
        int notifications;
    };
    // The rows run in order and build on each other: the first relies on the call above, and the
    // last shows that the row before it was fully repaired.
    const Case cases[] = {
        {"both already right", {}, {}, 0},
        {"only .vls differs", {}, "txtfile", 1},
        {"only .vln differs", "dllfile", {}, 1},
        {"both differ", "dllfile", "txtfile", 1},
        {"right again", {}, {}, 0},
    };
    for (const Case& c : cases) {
        notified_ = 0;
        if (!c.vln.isEmpty())
            SetDefault(".vln", c.vln);
        if (!c.vls.isEmpty())
            SetDefault(".vls", c.vls);
        RegisterFileAssociations();
        EXPECT_EQ(notified_, c.notifications) << c.name;
        EXPECT_EQ(Default(".vln"), "vorlane.mediafile") << c.name;
        EXPECT_EQ(Default(".vls"), "vorlane.scriptfile") << c.name;
    }

    // A desktop entry lost from the data folder is written again, and the desktop told.
    notified_ = 0;
    // The registry is already right at this point, so the lost file alone must cause the
    // notification.
    ASSERT_TRUE(QFile::remove(data_ + "/applications/vorlane-scriptfile.desktop"));
    RegisterFileAssociations();
    EXPECT_EQ(notified_, 1);
    EXPECT_TRUE(QFile::exists(data_ + "/applications/vorlane-scriptfile.desktop"));
}

TEST_F(FileAssociationsTest, ScriptIconComesFromTheScriptProgram)
{
    // A script program with an icon in its file (the test plug-in carries one: 16 x 12).
    ASSERT_TRUE(QFile::copy(QStringLiteral(VLN_INFO_PLUGIN), platform::ExeFolder() + "Quillory"));
    RegisterFileAssociations();
    // The folder is named after the larger side, so a 16 x 12 icon goes to 16x16 while the picture
    // keeps its own size.
    const QImage icon(data_ + "/icons/hicolor/16x16/mimetypes/application-x-vorlane-scriptfile.png");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(16, 12));
    EXPECT_EQ(notified_, 1);
    // QFile::copy does not overwrite, so a program left here would make the copy fail on the next
    // run.
    QFile::remove(platform::ExeFolder() + "Quillory");
}

TEST_F(FileAssociationsTest, UnwritableDataFolderIsIgnoredAndRealDatabasesAreBuilt)
{
    // A data folder that is a file: nothing can be written there, and nothing fails.
    const QString blocked = testsupport::MakeTempFolder("blocked") + "/file";
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The folder is looked up again on each registration, so this replaces the one from SetUp.
    // Creating subfolders below a plain file fails, and those writes then count as no change.
    qputenv("XDG_DATA_HOME", blocked.toUtf8());
    // Makes the registry differ, so that the one notification expected below can come from it
    // alone.
    SetDefault(".vls", "txtfile");
    RegisterFileAssociations();
    EXPECT_EQ(Default(".vls"), "vorlane.scriptfile");
    EXPECT_EQ(notified_, 1);  // the registry changed

    // With the real tools the desktop's mime database learns the types.
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed";
    // Nothing has been written to this folder in this test, so its files count as changed. Without
    // that the call would return before the rebuild, as the registry is already right.
    qputenv("XDG_DATA_HOME", data_.toUtf8());
    // With no notifier set, the registration runs the real tools and waits for them, so their
    // output can be read straight afterwards.
    SetFileAssociationNotifier(nullptr);
    RegisterFileAssociations();
    const QByteArray globs = ReadAll(data_ + "/mime/globs2");
    // Only a part of the line is looked for, because update-mime-database puts a weight before the
    // type.
    EXPECT_TRUE(globs.contains("application/x-vorlane-scriptfile:*.vls")) << globs.constData();
    EXPECT_TRUE(globs.contains("application/x-vorlane-mediafile:*.vln"));
}
