/*
 * Turns names stored in data, which may use backslashes, drive letters or another case, into paths
 * of this file system, and finds the program, desktop and log folders. Names are trimmed and
 * converted first, refused or joined to a folder next, and matched against the disk by NativePath
 * last. ResolveMediaName falls through to ResolveFileName and that to ResolveUnder, while
 * StoredPath takes its own way with the program folder as base. A refusal travels as an empty
 * string. No result is cached, so a changed environment or disk shows on the next call.
 */
#include "platform/files/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString IncludeTrailingSlash(const QString& folder)
{
    // Empty stays empty: a "/" here would turn a refused name into the root of the file system.
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

QString ExeFolder()
{
    const QString home = qEnvironmentVariable("VORLANE_HOME");
    if (!home.isEmpty())
        return IncludeTrailingSlash(QDir::cleanPath(home));
    QString dir;
    // applicationDirPath() needs the application object; before there is one, the process's own
    // link is resolved and its last component cut, so "/opt/x/prog" gives "/opt/x".
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return IncludeTrailingSlash(dir);
}

QString DesktopFolderFrom(const QString& vorlaneDesktop, const QString& runtimeDir, uint uid)
{
    QString dir = vorlaneDesktop;
    if (dir.isEmpty()) {
        dir = runtimeDir.isEmpty() ? QStringLiteral("/tmp/vorlane-desktop-%1").arg(uid)
                                   : runtimeDir + QStringLiteral("/vorlane-desktop");
    }
    return QDir::cleanPath(dir);
}

QString DesktopFolder()
{
    const QString dir = DesktopFolderFrom(qEnvironmentVariable("VORLANE_DESKTOP"), qEnvironmentVariable("XDG_RUNTIME_DIR"),
                                          ::getuid());
    const QByteArray native = QFile::encodeName(dir);
    // An existing folder goes on to the chmod, which narrows a mode set earlier. After any other
    // failure the path is still returned, so callers learn of it only when they use the folder.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return dir;
    // Only this user's programs may reach the desktop.
    ::chmod(native.constData(), 0700);
    return dir;
}

namespace {

// Finds the entry of dir whose name equals want without regard to case; empty when none.
QString matchEntry(const QString& dir, const QString& want)
{
    const QDir d(dir.isEmpty() ? QStringLiteral("/") : dir);
    const QStringList entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(want, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

}  // namespace

QString NativePath(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    // A path that exists as spelled wins over entries differing in case, and comes back with its
    // doubled slashes and ".." untouched.
    if (p.isEmpty() || QFileInfo::exists(p))
        return p;

    // Walk the components, keeping each as spelled when it exists and otherwise
    // taking the one entry that matches it without regard to case.
    const bool absolute = p.startsWith(u'/');
    const QStringList parts = p.split(u'/', Qt::KeepEmptyParts);
    QString out = absolute ? QStringLiteral("/") : QString();
    bool found = true;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty())
            continue;
        QString next = out.isEmpty() || out.endsWith(u'/') ? out + part : out + u'/' + part;
        // After the first component without a match nothing below it can exist, so the rest keeps
        // its spelling: with only "/srv/Media" there, "/srv/MEDIA/New/x.png" gives
        // "/srv/Media/New/x.png".
        if (found && part != QLatin1String(".") && part != QLatin1String("..") && !QFileInfo::exists(next)) {
            const QString hit = matchEntry(out.isEmpty() ? QStringLiteral(".") : out, part);
            if (hit.isEmpty())
                found = false;
            else
                next = out.isEmpty() || out.endsWith(u'/') ? out + hit : out + u'/' + hit;
        }
        out = next;
    }
    // The walk skips empty parts and so loses a trailing slash, which callers such as LogFolder
    // rely on.
    if (p.endsWith(u'/') && !out.endsWith(u'/'))
        out += u'/';
    return out;
}

QString LogFolder()
{
    return NativePath(ExeFolder() + QStringLiteral("logs/"));
}

namespace {

// A name from data as this system writes it: trimmed, "\\" as "/".
QString Slashed(const QString& name)
{
    QString n = name.trimmed();
    n.replace(u'\\', u'/');
    return n;
}

bool IsSlashedAbsolute(const QString& n)
{
    return n.startsWith(u'/') && !n.startsWith(QLatin1String("//"));
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool HasDriveLetter(const QString& n)
{
    // Any first character counts, so "c:x" is refused too, while "foo:bar.jpg" passes.
    return n.size() >= 2 && n[1] == u':';
}

}  // namespace

bool IsAbsoluteName(const QString& name)
{
    return IsSlashedAbsolute(Slashed(name));
}

QString StoredPath(const QString& stored)
{
    QString name = Slashed(stored);
    // Tested before the join, since behind the program folder a drive or share name would look
    // like an ordinary relative one.
    if (name.isEmpty() || name.startsWith(QLatin1String("//")) || HasDriveLetter(name))
        return {};
    if (!name.startsWith(u'/'))
        name = ExeFolder() + name;
    return NativePath(name);
}

QString StoredFolderPath(const QString& stored)
{
    return IncludeTrailingSlash(StoredPath(stored));
}

bool IsAddressName(const QString& name)
{
    const QString n = name.trimmed();
    const qsizetype mark = n.indexOf(QLatin1String("://"));
    if (mark < 2 || !IsAsciiLetter(n[0]))
        return false;
    for (qsizetype i = 1; i < mark; ++i) {
        const QChar c = n[i];
        if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

QString KindNameOf(const QString& name)
{
    if (!IsAddressName(name))
        return name;
    const QString address = name.trimmed();
    for (qsizetype i = 0; i < address.size(); ++i)
        if (address[i] == u'?' || address[i] == u'#')
            return address.left(i);
    return address;
}

QString ResolveFileName(const QString& root, const QString& name)
{
    if (IsAddressName(name))
        return {};
    const QString n = Slashed(name);
    if (IsSlashedAbsolute(n))
        return NativePath(QDir::cleanPath(n));
    // With an empty root the joined name would be relative and so be looked up in the working
    // directory.
    if (root.trimmed().isEmpty())
        return {};
    return ResolveUnder(root, name);
}

QString ChooserFolder(const QString& named, bool namesFolder, const QString& fallback)
{
    const auto existing = [](const QString& folder) {
        return !folder.isEmpty() && QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir();
    };
    if (!named.trimmed().isEmpty() && QDir::isAbsolutePath(named)) {
        const QFileInfo info(named);
        // Only an existing file is returned itself; a missing "/m/pics/ooo.jpg" leads to "/m/pics"
        // below.
        if (!namesFolder && info.isFile())
            return QDir::cleanPath(info.absoluteFilePath());
        const QString folder = QDir::cleanPath(namesFolder ? info.absoluteFilePath() : info.absolutePath());
        if (existing(folder))
            return folder;
    }
    if (existing(fallback))
        return QDir::cleanPath(fallback);
    return ExeFolder();
}

QString ResolveMediaName(const QString& root, const QString& name)
{
    return IsAddressName(name) ? name.trimmed() : ResolveFileName(root, name);
}

QString TriedFileName(const QString& root, const QString& name, bool addresses)
{
    const QString path = addresses ? ResolveMediaName(root, name) : ResolveFileName(root, name);
    if (!path.isEmpty())
        return path;
    // The tests below follow the order of the refusals above, so a drive name without a root is
    // reported as a drive.
    const QString n = Slashed(name);
    QString why;
    if (n.isEmpty())
        why = QStringLiteral("no name");
    else if (IsAddressName(name))
        why = QStringLiteral("an address, not a file");
    else if (n.startsWith(QLatin1String("//")) || HasDriveLetter(n))
        why = QStringLiteral("a drive or share of another system");
    else if (root.trimmed().isEmpty())
        why = QStringLiteral("no folder to look in");
    else
        why = QStringLiteral("outside its folder");
    return name + QStringLiteral(" (") + why + u')';
}

QString ResolveUnder(const QString& root, const QString& name)
{
    const QString n = Slashed(name);
    if (n.isEmpty() || n.startsWith(u'/') || HasDriveLetter(n))
        return {};
    QStringList parts;
    for (const QString& part : n.split(u'/', Qt::SkipEmptyParts)) {
        // Refused wherever it stands, even in "a/../b", which would stay inside.
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            parts << part;
    }
    // A name such as "./" leaves no parts and is refused, so the root itself is never the result.
    if (parts.isEmpty())
        return {};
    QString base = root;
    base.replace(u'\\', u'/');
    return NativePath(IncludeTrailingSlash(base) + parts.join(u'/'));
}

}  // namespace platform
