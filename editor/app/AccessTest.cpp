#include "editor/app/AccessTest.h"

#include "platform/gui/MessageBox.h"
#include "platform/files/Paths.h"
#include "platform/settings/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kProbeFolders[] = {
    "accesstest.dat",        "logs\\accesstest.dat",  "Variables\\accesstest.dat",
    "Thumbnails\\accesstest.dat", "Scripts\\accesstest.dat", "Plugins\\accesstest.dat",
    "Media\\accesstest.dat", "LargeImageCache\\accesstest.dat", "Helpers\\accesstest.dat",
    "Gfx\\accesstest.dat",   "VLN\\accesstest.dat",
};

void AddFailure(QString& failures, const QString& line)
{
    failures += line + QStringLiteral("\r\n");
}

// The test's path in the file system: "\" becomes "/", and an existing folder is found in any
// letter case ("VLN" is the plug-in folder "vln").
QString NativeTestPath(const QString& programFolder, const QString& relative)
{
    return platform::NativePath(programFolder + relative);
}

void TestRoot(platform::RootKey root, const QString& rootName, QString& failures)
{
    const QString key = QStringLiteral("Software\\Quenlow");
    platform::Registry reg(root);
    bool ok = reg.OpenKey(QLatin1Char('\\') + key, true);
    if (ok) {
        reg.WriteString(QStringLiteral("TestKey"), QStringLiteral("TestValue"));
        ok = reg.LastError().isEmpty();
        reg.DeleteValue(QStringLiteral("TestDelete"));
        reg.DeleteValue(QStringLiteral("TestKey"));
    }
    if (!ok)
        AddFailure(failures, QStringLiteral("Windows Registry: ") + rootName + QLatin1Char('\\') + key);
}

}  // namespace

void TestRegistryAccess(QString& failures)
{
    TestRoot(platform::RootKey::HKEY_CURRENT_USER, QStringLiteral("HKEY_CURRENT_USER"), failures);
    TestRoot(platform::RootKey::HKEY_LOCAL_MACHINE, QStringLiteral("HKEY_LOCAL_MACHINE"), failures);
}

void TestFolderAccess(const QString& programFolder, const QString& relativePath, QString& failures)
{
    const QString path = NativeTestPath(programFolder, relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // A probe left by an earlier run, or a link planted in its place, goes first: unlink removes
    // a link itself, never what it points to. The probe is then made new and never through a link,
    // so the test cannot truncate or create a file elsewhere.
    if (::unlink(native.constData()) != 0 && errno != ENOENT && errno != ENOTDIR) {
        AddFailure(failures, QStringLiteral("Files in Directory: ") + path);
        return;
    }
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        AddFailure(failures, QStringLiteral("Files in Directory: ") + path);
        return;
    }
    const bool closed = ::close(fd) == 0;
    // Made by us, so removed whatever else went wrong.
    const bool removed = ::unlink(native.constData()) == 0;
    if (!closed || !removed)
        AddFailure(failures, QStringLiteral("Directory: ") + path);
}

void TestFileAccess(const QString& programFolder, const QString& fileName, QString& failures)
{
    const QString path = NativeTestPath(programFolder, fileName);
    const QByteArray native = QFile::encodeName(path);
    // An existing settings file is opened for appending (nothing is written); a missing one is
    // created empty and stays. Without waiting: a pipe in its place answers at once (with no reader
    // it cannot be opened at all), and what is opened must be a file the settings can live in.
    int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st {};
    const bool file = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (fd >= 0)
        ::close(fd);
    if (!file)
        AddFailure(failures, QStringLiteral("File: ") + path);
}

QString RunAccessTest(const QString& programFolder)
{
    QString failures;
    TestRegistryAccess(failures);
    for (const char* probe : kProbeFolders)
        TestFolderAccess(programFolder, QString::fromLatin1(probe), failures);
    TestFileAccess(programFolder, QStringLiteral("vorlane.ini"), failures);
    TestFileAccess(programFolder, QStringLiteral("variables.ini"), failures);
    return failures;
}

QString AccessWarningText(const QString& failures)
{
    return QStringLiteral("This program requires specific access rights. The following item(s) do not have full "
                          "read/write access from this account:\r\n\r\n") +
           failures + QStringLiteral("\r\nPlease contact your system administrator and try again.");
}

bool CheckAccessRights()
{
    const QString failures = RunAccessTest(platform::ExeFolder());
    if (failures.isEmpty())
        return true;
    platform::MessageBox(nullptr, AccessWarningText(failures), QStringLiteral("Warning"),
                         platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}
